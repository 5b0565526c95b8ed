# find_package(qel): the module framework for writing a plug-in library out
# of this project's tree.
#
#   find_package(qel REQUIRED)
#   add_library(my_modules STATIC my_module.cpp)
#   target_link_libraries(my_modules PUBLIC qel::framework)
#   qel_add_plugin(my_plugin my.library.name my_modules SOURCES plugin.cpp)
#
# qel::framework  the static framework (containers, module base, parameters,
#                 records) with its headers; every plug-in links its own copy
# qel_add_plugin  builds <deliverable>.so into ${QEL_PLUGIN_DIR} (default
#                 <build>/plugins), exporting get_num_modules and
#                 create_new_module only, with its reference file beside it
#                 (REFERENCE)
# qel_install_plugin  installs it (lib/qel/plugins) with its reference file
# QEL_HOST        the installed qel-host, to run and validate the plug-in
include("${CMAKE_CURRENT_LIST_DIR}/qelTargets.cmake")
set(QEL_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/exports.map")
include("${CMAKE_CURRENT_LIST_DIR}/qel_plugin.cmake")
get_filename_component(qel_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(QEL_HOST "${qel_prefix}/bin/qel-host")
unset(qel_prefix)
