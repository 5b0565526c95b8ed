# Every installed package the build uses, found once for the whole tree
# (the top-level CMakeLists.txt includes this before any folder, so their
# imported targets are seen everywhere). The Debian packages behind them are
# listed at the top of ./qel.
#
#   OpenGL::GL, OpenGL::GLU    the texture's GL part, the sprites library, the host
#   OpenGL::GLX, X11::X11      Linux: the GLX backend and the host's GL context
#   GLEW::GLEW                 Linux: libGLEW (the Windows build defines this
#                              target itself, in platform/glew_windows)
#   nlohmann_json, PNG, glfw, Threads   the host (Linux)
#   PkgConfig::LIBLO           the host's OSC messages (--osc) and the tests' OSC client
#   PkgConfig::QEL_FFMPEG, PkgConfig::QEL_WEBP   the host's video and animation writers (Linux)
#   GTest                      the Linux tests (the Windows tests build GoogleTest
#                              from its sources, see tests/windows)
#   benchmark                  the benchmarks, when Google Benchmark is installed
#
# OpenGL comes through GLVND (libOpenGL and libGLX) rather than the legacy
# libGL, on every target alike.
set(OpenGL_GL_PREFERENCE GLVND)

if(WIN32)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  return()
endif()

find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(X11 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(PNG REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(Threads REQUIRED)
# FFmpeg (video out), libwebp (animated previews) and liblo (the host's OSC
# messages) ship pkg-config files, not CMake packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
pkg_check_modules(QEL_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libavutil)
pkg_check_modules(QEL_WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp libwebpmux)

if(QEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QEL_BUILD_BENCH AND NOT QEL_SANITIZE)
  find_package(benchmark QUIET)
endif()
