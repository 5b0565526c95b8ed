/*
 * Stands in front of the GL and GLU functions it defines, with one layer state shared between
 * them. An entry point first records its call if recording is on, then, if forwarding is on,
 * returns the driver's result at once. Only otherwise does it answer from the scripted reads, the
 * enabled set and the name counter. A test calls start() first, because that clears the state,
 * then scripts its reads, runs its code and looks at the calls afterwards.
 */
#include "recording_gl.h"

#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

// C linkage keeps the plain GL names that callers link against, and default visibility lets them
// be exported even when the build hides symbols by default.
#define RECORDING_GL_EXPORT extern "C" __attribute__((visibility("default")))

namespace recording_gl {

namespace {

struct layer_state {
    bool recording = true;
    bool forwarding = false;
    std::vector<call> calls;
    std::map<GLenum, std::deque<std::vector<float>>> reads;
    std::set<GLenum> enabled;
    GLuint next_name = 1;
};

// Built on first use, so a GL call made while other globals are still being constructed finds a
// ready state.
layer_state& layer() {
    static layer_state s;
    return s;
}

// Int, unsigned and float arguments all fit a double exactly, so comparing args loses nothing; no
// arguments give an empty vector.
template <typename... A>
std::vector<double> as_doubles(A... args) {
    return {double(args)...};
}

// The reference points into the vector and holds only until the next recorded call, so callers
// fill in matrix or bytes at once.
call& record(const char* name, std::vector<double> args) {
    layer().calls.push_back({name, std::move(args), {}, {}});
    return layer().calls.back();
}

// The driver's entry point of that name, looked up once.
template <typename F>
F driver(const char* name, F& cached) {
    // RTLD_NEXT searches the objects after this one; an ordinary lookup could find the entry point
    // defined here and recurse without end.
    if (!cached) cached = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (!cached) {
        std::fprintf(stderr, "recording_gl: the driver has no %s\n", name);
        std::abort();
    }
    return cached;
}

// Returns from the enclosing entry point when forwarding, so what follows the macro runs only when
// the layer answers itself. Each use has its own static pointer, typed from the function's
// declaration.
#define FORWARD(name, ...)                                     \
    do {                                                       \
        if (layer().forwarding) {                              \
            static decltype(&::name) real_##name = nullptr;    \
            return driver(#name, real_##name)(__VA_ARGS__);    \
        }                                                      \
    } while (0)

// Counts one byte per component; a format not listed counts as a single component.
size_t bytes_per_pixel(GLenum format) {
    switch (format) {
    case GL_RGBA: case GL_BGRA: return 4;
    case GL_RGB: case GL_BGR: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
    }
}

void record_image(const char* name, std::vector<double> args, GLsizei width, GLsizei height, GLenum format,
                  const void* pixels) {
    if (!layer().recording) return;
    call& c = record(name, std::move(args));
    // Rows are read as tightly packed: a 2 x 2 GL_RGB image copies 2 * 2 * 3 = 12 bytes. A null
    // image leaves bytes empty.
    if (pixels && width > 0 && height > 0) {
        const auto* p = static_cast<const unsigned char*>(pixels);
        c.bytes.assign(p, p + size_t(width) * size_t(height) * bytes_per_pixel(format));
    }
}

bool is_enum_argument(const std::string& name, size_t index) {
    // Positions count from 0: for glTexImage2D they are target, format and type. A function or
    // position absent here prints as a decimal number.
    static const std::map<std::string, std::set<size_t>> enums = {
        {"glEnable", {0}},       {"glDisable", {0}},     {"glIsEnabled", {0}},       {"glBindTexture", {0}},
        {"glTexParameteri", {0, 1, 2}}, {"glTexImage2D", {0, 6, 7}}, {"gluBuild2DMipmaps", {0, 4, 5}},
        {"glMatrixMode", {0}},   {"glGetFloatv", {0}},   {"glBegin", {0}},
        {"glTexParameterf", {0, 1}}, {"glCopyTexSubImage2D", {0}}, {"glReadPixels", {4, 5}},
    };
    auto it = enums.find(name);
    return it != enums.end() && it->second.count(index);
}

}  // namespace

// Matrix and bytes are left out, so a glMultMatrixf call reads "glMultMatrixf()" and its values
// must be compared through matrix. Nine significant digits are enough to tell any two floats
// apart.
std::string call::text() const {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        char buffer[64];
        if (is_enum_argument(name, i))
            std::snprintf(buffer, sizeof buffer, "0x%x", unsigned(args[i]));
        else
            std::snprintf(buffer, sizeof buffer, "%.9g", args[i]);
        out += (i ? ", " : "") + std::string(buffer);
    }
    return out + ")";
}

void start(mode m) {
    layer_state& s = layer();
    s.calls.clear();
    s.reads.clear();
    s.enabled.clear();
    s.next_name = 1;
    set_mode(m);
}

// Calls, scripts and enabled state are kept, so a test can switch modes midway without losing what
// it recorded; sink clears both flags.
void set_mode(mode m) {
    layer().recording = m == mode::record || m == mode::record_and_forward;
    layer().forwarding = m == mode::record_and_forward || m == mode::forward;
}

// This is the live list: start() empties it and a later recorded call may move its elements.
const std::vector<call>& calls() { return layer().calls; }

std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const call& c : layer().calls) out.push_back(c.text());
    return out;
}

std::vector<call> calls_named(const std::string& name) {
    std::vector<call> out;
    for (const call& c : layer().calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Copies 16 values, whatever the pname; a pname read as a single value later hands out matrix[0]
// alone.
void script_read(GLenum pname, const float matrix[16]) {
    layer().reads[pname].emplace_back(matrix, matrix + 16);
}

void script_enabled(GLenum cap, bool enabled) {
    if (enabled)
        layer().enabled.insert(cap);
    else
        layer().enabled.erase(cap);
}

}  // namespace recording_gl

using recording_gl::driver;
using recording_gl::layer;
using recording_gl::record;
using recording_gl::record_image;

#define RECORD(name, ...) \
    if (layer().recording) record(#name, recording_gl::as_doubles(__VA_ARGS__))

// An entry point that records its call with every argument and, when
// forwarding, passes the call on unchanged.
#define PASS_THROUGH(name, parameters, ...)   \
    RECORDING_GL_EXPORT void name parameters { \
        RECORD(name, __VA_ARGS__);             \
        FORWARD(name, __VA_ARGS__);            \
    }

RECORDING_GL_EXPORT void glEnable(GLenum cap) {
    RECORD(glEnable, double(cap));
    FORWARD(glEnable, cap);
    // Reached only without forwarding, so the set does not follow enables passed to the driver.
    layer().enabled.insert(cap);
}

RECORDING_GL_EXPORT void glDisable(GLenum cap) {
    RECORD(glDisable, double(cap));
    FORWARD(glDisable, cap);
    layer().enabled.erase(cap);
}

RECORDING_GL_EXPORT GLboolean glIsEnabled(GLenum cap) {
    RECORD(glIsEnabled, double(cap));
    FORWARD(glIsEnabled, cap);
    return layer().enabled.count(cap) ? GL_TRUE : GL_FALSE;
}

PASS_THROUGH(glBindTexture, (GLenum target, GLuint name), target, name)

RECORDING_GL_EXPORT void glGenTextures(GLsizei n, GLuint* names) {
    RECORD(glGenTextures, double(n));
    FORWARD(glGenTextures, n, names);
    // Names run on across calls: after start(), asking for 2 and then 1 gives 1 and 2, then 3.
    for (GLsizei i = 0; i < n; ++i) names[i] = layer().next_name++;
}

RECORDING_GL_EXPORT void glDeleteTextures(GLsizei n, const GLuint* names) {
    // Beside the count only the first name is recorded; n = 0 records 0 and leaves names unread.
    RECORD(glDeleteTextures, double(n), n > 0 ? double(names[0]) : 0.0);
    FORWARD(glDeleteTextures, n, names);
}

PASS_THROUGH(glTexParameteri, (GLenum target, GLenum pname, GLint value), target, pname, value)
PASS_THROUGH(glTexParameterf, (GLenum target, GLenum pname, GLfloat value), target, pname, value)
PASS_THROUGH(glCopyTexSubImage2D,
             (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
              GLsizei height),
             target, level, xoffset, yoffset, x, y, width, height)

RECORDING_GL_EXPORT void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                      void* pixels) {
    RECORD(glReadPixels, double(x), double(y), double(width), double(height), double(format), double(type));
    // Without forwarding, the caller's pixel buffer stays as it was.
    FORWARD(glReadPixels, x, y, width, height, format, type, pixels);
}

PASS_THROUGH(glFinish, ())

RECORDING_GL_EXPORT void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                                      GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    record_image("glTexImage2D",
                 {double(target), double(level), double(internal_format), double(width), double(height),
                  double(border), double(format), double(type)},
                 width, height, format, pixels);
    FORWARD(glTexImage2D, target, level, internal_format, width, height, border, format, type, pixels);
}

RECORDING_GL_EXPORT GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height,
                                            GLenum format, GLenum type, const void* pixels) {
    record_image("gluBuild2DMipmaps",
                 {double(target), double(internal_format), double(width), double(height), double(format),
                  double(type)},
                 width, height, format, pixels);
    FORWARD(gluBuild2DMipmaps, target, internal_format, width, height, format, type, pixels);
    // Zero is GLU's success result.
    return 0;
}

PASS_THROUGH(glTexCoord2i, (GLint s, GLint t), s, t)
PASS_THROUGH(glTexCoord2f, (GLfloat s, GLfloat t), s, t)
PASS_THROUGH(glMatrixMode, (GLenum mode), mode)
PASS_THROUGH(glPushMatrix, ())
PASS_THROUGH(glPopMatrix, ())
PASS_THROUGH(glLoadIdentity, ())
PASS_THROUGH(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), angle, x, y, z)
PASS_THROUGH(glScalef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
PASS_THROUGH(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)

RECORDING_GL_EXPORT void glMultMatrixf(const GLfloat* m) {
    // The values go into matrix, not args, and m is not read here unless recording is on.
    if (layer().recording) record("glMultMatrixf", {}).matrix.assign(m, m + 16);
    FORWARD(glMultMatrixf, m);
}

RECORDING_GL_EXPORT void glGetFloatv(GLenum pname, GLfloat* out) {
    RECORD(glGetFloatv, double(pname));
    FORWARD(glGetFloatv, pname, out);
    // Matrices are 16 values; every other read the render target makes is one.
    const bool matrix = pname == GL_MODELVIEW_MATRIX || pname == GL_PROJECTION_MATRIX || pname == GL_TEXTURE_MATRIX;
    const int values = matrix ? 16 : 1;
    auto& queue = layer().reads[pname];
    if (queue.empty()) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix; a single-value read gets 1.
        for (int i = 0; i < values; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
        return;
    }
    // Each read uses up one scripted entry, even when it takes only the first value.
    std::memcpy(out, queue.front().data(), size_t(values) * sizeof(float));
    queue.pop_front();
}

PASS_THROUGH(glBegin, (GLenum primitive), primitive)
PASS_THROUGH(glEnd, ())
PASS_THROUGH(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
