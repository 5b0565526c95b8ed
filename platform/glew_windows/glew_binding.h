// Windows build only: GLEW's names bound on first use, inside each module.
//
// GLEW is not packaged for MinGW. The Windows build compiles against the
// installed GLEW headers (GL/glew.h, GL/wglew.h) and defines the few flags
// and entry points the libraries read (glew_binding.cpp). The build
// force-includes this header ahead of every source that links GLEW::GLEW.
//
// Why on first use: on Linux the host's glewInit fills the one libGLEW that
// the host and every plug-in share. On Windows each DLL carries its own copy
// of these names, which no host can initialise, so every read of a flag or
// an entry point through GLEW's macros first binds the copy of the module it
// is in, for the context current at that moment. Until a context is current
// nothing is bound: the flags read false and the entry points null, as GLEW
// before glewInit. Once bound, the names keep what the first context offered,
// as GLEW's glewInit does.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
void qel_glew_bind_once(void);
#ifdef __cplusplus
}
#endif

#define GLEW_GET_VAR(x) (qel_glew_bind_once(), *(const unsigned char*)&x)
#define GLEW_GET_FUN(x) (qel_glew_bind_once(), x)
#define WGLEW_GET_VAR(x) (qel_glew_bind_once(), *(const unsigned char*)&x)
#define WGLEW_GET_FUN(x) (qel_glew_bind_once(), x)
