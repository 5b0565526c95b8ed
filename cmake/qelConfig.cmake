# find_package(qel): the module framework for writing a plug-in library out
# of this project's tree.
#
#   find_package(qel REQUIRED)
#   add_library(my_modules STATIC my_module.cpp)
#   target_link_libraries(my_modules PUBLIC qel::framework)   # and qel::texture_gl to draw with textures
#   qel_add_plugin(my_plugin my.library.name my_modules SOURCES plugin.cpp)
#
# qel::framework  the static framework (containers, module base, parameters,
#                 records) with its headers; every plug-in links its own copy
# qel::texture_gl the texture's GL operations (bind, upload, ...) and the
#                 render target, static too, with OpenGL, GLU, GLEW and the
#                 window-system layer (qel::window_gl: GLX and X11)
# qel_add_plugin  builds <deliverable>.so into ${QEL_PLUGIN_DIR} (default
#                 <build>/plugins), exporting get_num_modules and
#                 create_new_module only, with its reference file beside it
#                 (REFERENCE)
# qel_install_plugin  installs it (lib/qel/plugins) with its reference file
# QEL_HOST        the installed qel-host, to run and validate the plug-in
#
# The system packages qel::texture_gl links are found here, as this
# project's build found them: OpenGL through GLVND (libOpenGL and libGLX),
# GLU, GLEW and X11.
include(CMakeFindDependencyMacro)
set(OpenGL_GL_PREFERENCE GLVND)
find_dependency(OpenGL COMPONENTS OpenGL GLX)
if(NOT TARGET OpenGL::GLU)
  set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE
    "qel::texture_gl links GLU, which was not found (Debian: libglu1-mesa-dev)")
  set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
  return()
endif()
find_dependency(GLEW)
find_dependency(X11)

include("${CMAKE_CURRENT_LIST_DIR}/qelTargets.cmake")
set(QEL_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/exports.map")
include("${CMAKE_CURRENT_LIST_DIR}/qel_plugin.cmake")
get_filename_component(qel_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(QEL_HOST "${qel_prefix}/bin/qel-host")
unset(qel_prefix)
