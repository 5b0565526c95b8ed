// A GL layer for call-sequence tests and benchmarks. The executable that
// links recording_gl.cpp defines (and exports) the GL and GLU entry points
// the sprites library calls, so every such call, from a linked library or a
// loaded plug-in, comes here first. Depending on the mode a call is
// recorded with its arguments, forwarded to the real driver (found with
// dlsym(RTLD_NEXT)), both, or neither.
//
//   recording_gl::start();                       // record only, no driver
//   recording_gl::script_read(GL_MODELVIEW_MATRIX, mv);
//   ... code under test ...
//   EXPECT_EQ(recording_gl::texts(), expected);
//
// Without forwarding the layer answers in the driver's place: glGetFloatv
// returns the scripted matrices of its pname in order (identity once they are
// used up), glIsEnabled reflects the scripted state and every glEnable and
// glDisable since, and glGenTextures hands out names counting from 1.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace recording_gl {

enum class mode {
    record,              // record, answer in the driver's place
    record_and_forward,  // record, then call the driver
    forward,             // only call the driver
    sink,                // do nothing (matrix reads give the identity)
};

struct call {
    std::string name;
    std::vector<double> args;          // every number argument, in order
    std::vector<float> matrix;         // glMultMatrixf's 16 values
    std::vector<unsigned char> bytes;  // the image of glTexImage2D / gluBuild2DMipmaps
    std::string text() const;          // "glEnable(0xde1)": enums in hex, numbers as %g
};

// Forgets every call, script and state, then works in mode `m`.
void start(mode m = mode::record);
void set_mode(mode m);

const std::vector<call>& calls();
std::vector<std::string> texts();  // calls()[i].text()
// The calls of that name, in order.
std::vector<call> calls_named(const std::string& name);

void script_read(GLenum pname, const float matrix[16]);
void script_enabled(GLenum cap, bool enabled);

}  // namespace recording_gl
