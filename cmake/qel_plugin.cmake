# qel_add_plugin(<target> <deliverable> <library> [SOURCES ...])
#
# Builds the plug-in <deliverable>.so (no "lib" prefix) into ${QEL_PLUGIN_DIR}
# from the module library <library> plus the thin entry sources. Only
# get_num_modules and create_new_module are exported.
function(qel_add_plugin target deliverable library)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${library})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${deliverable}"
    LIBRARY_OUTPUT_DIRECTORY "${QEL_PLUGIN_DIR}")
  if(WIN32)
    # <deliverable>.dll: the module-definition file is its whole export
    # table (no automatic export of every symbol, no decorated names).
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/api/exports.def")
    set_property(GLOBAL APPEND PROPERTY QEL_PLUGIN_TARGETS ${target})
    return()
  endif()
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/api/exports.map"
    "LINKER:--exclude-libs,ALL")
  # Every symbol a plug-in needs must be resolved at link time, except in a
  # clang sanitizer build: clang links its sanitizer runtime into the
  # executable only, so a plug-in's calls into it stay open until it is
  # loaded into a sanitized program. GCC's runtime is a shared library that
  # the plug-in links, so GCC sanitizer builds keep the check.
  if(NOT (QEL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/api/exports.map")
  set_property(GLOBAL APPEND PROPERTY QEL_PLUGIN_TARGETS ${target})
endfunction()

# qel_built_plugins(<targets_var> <names_var>)
#
# The plug-in targets this build makes, and their deliverable names joined
# by "," (how the ABI tests learn which libraries to check).
function(qel_built_plugins targets_var names_var)
  get_property(targets GLOBAL PROPERTY QEL_PLUGIN_TARGETS)
  set(names "")
  foreach(target ${targets})
    get_target_property(deliverable ${target} OUTPUT_NAME)
    list(APPEND names ${deliverable})
  endforeach()
  list(JOIN names "," joined)
  set(${targets_var} "${targets}" PARENT_SCOPE)
  set(${names_var} "${joined}" PARENT_SCOPE)
endfunction()

# qel_check_listed_areas(<dir> <areas>)
#
# Tests and benchmarks add their area folders from an explicit list; this
# stops the configuration when a folder of <dir> has a CMakeLists.txt but is
# missing from <areas>.
function(qel_check_listed_areas dir areas)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
  foreach(entry ${entries})
    if(EXISTS "${dir}/${entry}/CMakeLists.txt" AND NOT entry IN_LIST areas)
      message(FATAL_ERROR "${dir}/${entry} has a CMakeLists.txt but is not in the list of areas in ${dir}/CMakeLists.txt: add it there")
    endif()
  endforeach()
endfunction()
