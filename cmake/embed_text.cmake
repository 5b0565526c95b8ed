# cmake -DINPUT=file -DOUTPUT=header.h -DNAME=identifier -P embed_text.cmake
#
# Writes a header that holds the text of INPUT as
#   inline constexpr const char NAME[] = R"qel_embedded(...)qel_embedded";
# so that a program carries a file of the repository (the demo graph) and
# needs no path to it at run time. The header is rewritten only when the
# text changed, so that an unchanged file rebuilds nothing.
file(READ "${INPUT}" text)
string(FIND "${text}" ")qel_embedded" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds \")qel_embedded\", which would end the embedded text early")
endif()
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT} by cmake/embed_text.cmake; edit that file instead.\n"
  "#pragma once\n\n"
  "inline constexpr const char ${NAME}[] = R\"qel_embedded(${text})qel_embedded\";\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
