# What `cmake --install` puts under the prefix, and the Debian package that
# `./qel package` makes of it with CPack:
#
#   bin/qel-host
#   lib/qel/plugins/<deliverable>.so     found by an installed qel-host on its own
#     and <deliverable>.reference.json   what its modules do, in words, beside it
#   lib/qel/libqel_framework.a           the framework, for out-of-tree plug-ins
#   lib/qel/libqel_texture_gl.a          the texture's GL operations and the render target,
#     and libqel_window_gl.a             with the window-system layer they call
#   include/qel/...                      their headers (api/, with texture/)
#   lib/cmake/qel/                       find_package(qel): qel::framework, qel::texture_gl,
#                                        qel_add_plugin
#   lib/pkgconfig/qel.pc                 the same for builds without CMake, and
#     and qel-texture-gl.pc              qel-texture-gl.pc for the GL part
#   share/qel/examples/                  the graph files
#   share/doc/qel/                       README (links pointing at this folder), LICENSE,
#                                        guides, the example plug-in's sources
#
# Paths are relative to the prefix, so an installed tree can be moved whole:
# qel-host finds its plug-ins and examples from its own location.
set(qel_cmake_dir lib/cmake/qel)

get_property(qel_plugin_targets GLOBAL PROPERTY QEL_PLUGIN_TARGETS)
foreach(target ${qel_plugin_targets})
  qel_install_plugin(${target} DESTINATION lib/qel/plugins COMPONENT runtime)
endforeach()
install(TARGETS qel-host RUNTIME DESTINATION bin COMPONENT runtime)

install(TARGETS qel_framework qel_texture_gl qel_window_gl EXPORT qelTargets
  ARCHIVE DESTINATION lib/qel COMPONENT development)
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

foreach(pc qel qel-texture-gl)
  configure_file(cmake/package/${pc}.pc.in "${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc" DESTINATION lib/pkgconfig COMPONENT development)
endforeach()

install(DIRECTORY examples/ DESTINATION share/qel/examples COMPONENT runtime)
# The README's links name docs/... in the source tree; installed, the
# documents stand beside it.
file(READ README.md qel_readme)
string(REPLACE "](docs/" "](" qel_readme "${qel_readme}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/installed/README.md" "${qel_readme}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/installed/README.md" LICENSE DESTINATION share/doc/qel COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION share/doc/qel COMPONENT runtime)
# A Debian package states its licence in share/doc/<package>/copyright.
file(READ cmake/package/copyright.in qel_copyright)
file(READ LICENSE qel_license)
string(REGEX REPLACE "\n$" "" qel_license "${qel_license}")
string(REGEX REPLACE "\n\n" "\n.\n" qel_license "${qel_license}")
string(REGEX REPLACE "\n" "\n " qel_license "${qel_license}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/installed/copyright" "${qel_copyright} ${qel_license}\n")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/installed/copyright" DESTINATION share/doc/qel COMPONENT runtime)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md LICENSE cmake/package/copyright.in)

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
# Runs without a display start their own Xvfb and draw with Mesa's software
# driver: a headless machine needs both.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, xauth, libgl1-mesa-dri")
# What building a plug-in needs: the compiler and build tools, and the
# development files of what find_package(qel) finds for qel::texture_gl.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "cmake, g++, pkg-config, libgl-dev, libopengl-dev, libglu1-mesa-dev, libglew-dev, libx11-dev")
set(CPACK_PACKAGE_LICENSE "MIT")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
