# qel_add_plugin(<target> <deliverable> <library> [SOURCES ...] [REFERENCE <file>])
#
# Builds the plug-in <deliverable>.so (no "lib" prefix) into ${QEL_PLUGIN_DIR}
# from the module library <library> plus the thin entry sources. Only
# get_num_modules and create_new_module are exported, and both targets are
# compiled position-independent with hidden visibility, so that two
# libraries in one process never bind to each other's classes.
#
# REFERENCE names the library's reference file (what its modules and
# parameters do, in words, for `qel-host list`); the build copies it beside
# the plug-in as <deliverable>.reference.json, and qel_install_plugin
# installs it beside the installed plug-in.
#
# This file serves this project and, installed with the qel package
# (find_package(qel)), plug-ins built out of tree; QEL_EXPORTS_MAP names the
# export list in either case.
if(NOT DEFINED QEL_EXPORTS_MAP)
  set(QEL_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/../api/exports.map")
endif()
if(NOT DEFINED QEL_EXPORTS_DEF)
  set(QEL_EXPORTS_DEF "${CMAKE_CURRENT_LIST_DIR}/../api/exports.def")
endif()
if(NOT DEFINED QEL_PLUGIN_DIR)
  set(QEL_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")
endif()

function(qel_add_plugin target deliverable library)
  cmake_parse_arguments(ARG "" "REFERENCE" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  if(ARG_REFERENCE)
    get_filename_component(reference "${ARG_REFERENCE}" ABSOLUTE)
    set(copied "${QEL_PLUGIN_DIR}/${deliverable}.reference.json")
    add_custom_command(OUTPUT "${copied}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${reference}" "${copied}"
      DEPENDS "${reference}"
      COMMENT "Copying the reference of ${deliverable}")
    target_sources(${target} PRIVATE "${copied}")
    set_target_properties(${target} PROPERTIES QEL_REFERENCE_FILE "${copied}")
  endif()
  target_link_libraries(${target} PRIVATE ${library})
  set(hidden_code POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_target_properties(${target} PROPERTIES ${hidden_code}
    PREFIX ""
    OUTPUT_NAME "${deliverable}"
    LIBRARY_OUTPUT_DIRECTORY "${QEL_PLUGIN_DIR}")
  get_target_property(library_imported ${library} IMPORTED)
  if(NOT library_imported)
    set_target_properties(${library} PROPERTIES ${hidden_code})
  endif()
  if(WIN32)
    # <deliverable>.dll: the module-definition file is its whole export
    # table (no automatic export of every symbol, no decorated names).
    target_sources(${target} PRIVATE "${QEL_EXPORTS_DEF}")
    set_property(GLOBAL APPEND PROPERTY QEL_PLUGIN_TARGETS ${target})
    return()
  endif()
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${QEL_EXPORTS_MAP}"
    "LINKER:--exclude-libs,ALL")
  # Every symbol a plug-in needs must be resolved at link time, except in a
  # clang sanitizer build: clang links its sanitizer runtime into the
  # executable only, so a plug-in's calls into it stay open until it is
  # loaded into a sanitized program. GCC's runtime is a shared library that
  # the plug-in links, so GCC sanitizer builds keep the check.
  if(NOT (QEL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${QEL_EXPORTS_MAP}")
  set_property(GLOBAL APPEND PROPERTY QEL_PLUGIN_TARGETS ${target})
endfunction()

# qel_install_plugin(<target> [DESTINATION <dir>] [COMPONENT <component>])
#
# Installs the plug-in <target> of qel_add_plugin into <dir> (default
# lib/qel/plugins, where an installed qel-host looks) with its reference
# file, if it has one, beside it.
function(qel_install_plugin target)
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT" "" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION lib/qel/plugins)
  endif()
  set(component "")
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${ARG_DESTINATION} ${component})
  get_target_property(reference ${target} QEL_REFERENCE_FILE)
  if(reference)
    install(FILES "${reference}" DESTINATION ${ARG_DESTINATION} ${component})
  endif()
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
