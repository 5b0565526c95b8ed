# What `cmake --install` puts under the prefix, and the Debian package that
# `./qel package` makes of it with CPack:
#
#   bin/qel-host
#   lib/qel/plugins/<deliverable>.so     found by an installed qel-host on its own
#     and <deliverable>.reference.json   what its modules do, in words, beside it
#   lib/qel/libqel_framework.a           the framework, for out-of-tree plug-ins
#   include/qel/...                      its headers (api/, with texture/)
#   lib/cmake/qel/                       find_package(qel): qel::framework, qel_add_plugin
#   share/qel/examples/                  the graph files
#   share/doc/qel/                       README, guides, the example plug-in's sources
#
# Paths are relative to the prefix, so an installed tree can be moved whole:
# qel-host finds its plug-ins and examples from its own location.
set(qel_cmake_dir lib/cmake/qel)

get_property(qel_plugin_targets GLOBAL PROPERTY QEL_PLUGIN_TARGETS)
foreach(target ${qel_plugin_targets})
  qel_install_plugin(${target} DESTINATION lib/qel/plugins COMPONENT runtime)
endforeach()
install(TARGETS qel-host RUNTIME DESTINATION bin COMPONENT runtime)

install(TARGETS qel_framework EXPORT qelTargets ARCHIVE DESTINATION lib/qel COMPONENT development)
install(DIRECTORY api/ DESTINATION include/qel COMPONENT development FILES_MATCHING PATTERN "*.h")
install(EXPORT qelTargets NAMESPACE qel:: DESTINATION ${qel_cmake_dir} COMPONENT development)
include(CMakePackageConfigHelpers)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/qelConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES
    cmake/qelConfig.cmake
    cmake/qel_plugin.cmake
    api/exports.map
    "${CMAKE_CURRENT_BINARY_DIR}/qelConfigVersion.cmake"
  DESTINATION ${qel_cmake_dir} COMPONENT development)

install(DIRECTORY examples/ DESTINATION share/qel/examples COMPONENT runtime)
install(FILES README.md DESTINATION share/doc/qel COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION share/doc/qel COMPONENT runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qel maintainers <qel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Graphics module plug-ins (meshes, metaballs, particles, sprites) and the qel-host stand-in")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the run-time libraries, from the binaries themselves
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb, cmake, g++")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
