// The render target on the scriptable window-system fake and the recording
// GL layer: no driver, no display. Every test starts with a fake that offers
// what a typical driver with pixel buffers offers (no float buffers) and
// with standard error captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "recording_gl.h"
#include "render_texture/render_texture.h"

namespace target_test {

using strings = std::vector<std::string>;
namespace ws = window_gl;

class fake_target : public ::testing::Test {
protected:
    void SetUp() override {
        recording_gl::start();
        fake.flags.wgl_arb_pbuffer = true;
        fake.flags.wgl_arb_pixel_format = true;
        fake.flags.wgl_arb_render_texture = true;
        fake.flags.gl_arb_depth_texture = true;
        fake.flags.gl_nv_texture_rectangle = true;
        fake.flags.gl_sgis_generate_mipmap = true;
        fake.flags.gl_ext_texture_filter_anisotropic = true;
        ws::use(&fake);
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    void TearDown() override {
        if (capturing_) ::testing::internal::GetCapturedStderr();
        ws::use(nullptr);
    }
    // What was written to standard error since the last call (or SetUp).
    std::string stderr_text() {
        std::string text = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return text;
    }

    // The GL calls of these names, as texts, in order.
    static strings gl_calls(std::initializer_list<const char*> names) {
        strings out;
        for (const recording_gl::call& c : recording_gl::calls())
            for (const char* n : names)
                if (c.name == n) out.push_back(c.text());
        return out;
    }
    // Every texture name made has been deleted again.
    static ::testing::AssertionResult every_texture_deleted() {
        std::vector<double> made, deleted;
        double next = 1;  // the recording layer hands out names from 1
        for (const recording_gl::call& c : recording_gl::calls()) {
            if (c.name == "glGenTextures")
                for (int i = 0; i < int(c.args[0]); ++i) made.push_back(next++);
            if (c.name == "glDeleteTextures") deleted.push_back(c.args[1]);
        }
        if (made == deleted) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << made.size() << " texture names made, " << deleted.size()
                                             << " deleted";
    }

    ws::fake_backend fake;

private:
    bool capturing_ = false;
};

inline std::vector<int> ints(std::initializer_list<int> v) { return v; }

}  // namespace target_test
