// Captures, Invalidate and Reset on the fake: the order of context switches
// and copies or binds in both modes, their failures, and every operation on
// a fresh object.
#include "target_fixture.h"

namespace target_test {
namespace {

using Capture = fake_target;

// Gives the arguments of a make_current call as the fake logs them: the surface first, then the
// context, both as integers.
std::vector<intptr_t> handles(void* dc, void* context) { return {intptr_t(dc), intptr_t(context)}; }

// A 256 x 256 colour target, initialized in `mode`, with both logs cleared.
void make_target(RenderTexture& rt, ws::fake_backend& fake, int mode, bool depth_buffer = false) {
    // Mode 1 selects copying and mode 0 render to texture. Clearing the logs afterwards makes the
    // lists expected by the tests start at their own first call, not at those of Initialize.
    ASSERT_TRUE(rt.Initialize(true, depth_buffer, false, false, false, 8, 8, 8, 8, mode));
    fake.calls.clear();
    recording_gl::start();
}

// BeginCapture remembers the caller's surface and context, then switches to the buffer's;
// EndCapture uses the remembered pair to go back.
TEST_F(Capture, CopyModeDrawsInTheBuffersContextAndCopiesBeforeGoingBack) {
    RenderTexture rt(256, 256, true, false);
    make_target(rt, fake, 1);
    ASSERT_TRUE(rt.BeginCapture());
    EXPECT_EQ(rt.saved_dc, fake.caller_dc);
    EXPECT_EQ(rt.saved_context, fake.caller_context);
    EXPECT_EQ(fake.call_names(), (strings{"current_dc", "current_context", "make_current"}));
    EXPECT_EQ(fake.find("make_current")->args, handles(rt.pbuffer_dc, rt.pbuffer_context));
    EXPECT_EQ(fake.current_dc_value, rt.pbuffer_dc);
    EXPECT_EQ(recording_gl::texts(), strings{"glFinish()"});

    fake.calls.clear();
    recording_gl::start();
    ASSERT_TRUE(rt.EndCapture());
    // glCopyTexSubImage2D reads the framebuffer of the current context, so it has to run before
    // the switch back; after it, the caller's own framebuffer would be copied.
    EXPECT_EQ(recording_gl::texts(), (strings{"glBindTexture(0xde1, 1)",
                                              "glCopyTexSubImage2D(0xde1, 0, 0, 0, 0, 0, 256, 256)", "glFinish()"}));
    ASSERT_EQ(fake.call_names(), strings{"make_current"});
    EXPECT_EQ(fake.find("make_current")->args, handles(fake.caller_dc, fake.caller_context));
    EXPECT_EQ(fake.current_dc_value, fake.caller_dc);
    EXPECT_EQ(fake.current_context_value, fake.caller_context);
    EXPECT_EQ(stderr_text(), "");
}

// The buffer's image must be released from the texture before the buffer is drawn on, and is bound
// again only after the switch back, since the bind goes to the texture bound in the context then
// current.
TEST_F(Capture, RenderToTextureModeReleasesBeforeDrawingAndBindsInTheCallersContext) {
    RenderTexture rt(256, 256, true, false);
    make_target(rt, fake, 0);
    ASSERT_TRUE(rt.BeginCapture());
    EXPECT_EQ(fake.call_names(), (strings{"current_dc", "current_context", "release_tex_image", "make_current"}));
    EXPECT_EQ(fake.find("release_tex_image")->args, (std::vector<intptr_t>{intptr_t(rt.pbuffer), ws::front_left_arb}));
    EXPECT_EQ(recording_gl::texts(), (strings{"glBindTexture(0xde1, 1)", "glFinish()"}));

    fake.calls.clear();
    recording_gl::start();
    ASSERT_TRUE(rt.EndCapture());
    EXPECT_EQ(fake.call_names(), (strings{"make_current", "bind_tex_image"}));
    EXPECT_EQ(fake.find("make_current")->args, handles(fake.caller_dc, fake.caller_context));
    EXPECT_EQ(fake.find("bind_tex_image")->args, (std::vector<intptr_t>{intptr_t(rt.pbuffer), ws::front_left_arb}));
    // GL calls and window-system calls are logged apart, so these lists don't show how the two
    // interleave; EverySwitchWaitsForTheContextItLeaves checks that.
    EXPECT_EQ(recording_gl::texts(), (strings{"glFinish()", "glBindTexture(0xde1, 1)"}));
}

TEST_F(Capture, DepthTexturesAreCopiedNativelyOrThroughTheSixteenBitBuffer) {
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native depth texture" : "16-bit copy");
        // Set before the target is made, so that Initialize and the capture see the same answer.
        fake.flags.gl_arb_depth_texture = native;
        RenderTexture rt(64, 64, true, true);
        make_target(rt, fake, 1, true);
        ASSERT_TRUE(rt.BeginCapture());
        // Only the GL log starts again here. The fake's log still holds the switch made by
        // BeginCapture, which is why two make_current calls are expected below.
        recording_gl::start();
        ASSERT_TRUE(rt.EndCapture());
        // Both ways begin alike: texture 1, the colour, is copied, then texture 2, the depth, is
        // bound; they differ only in how texture 2 is filled.
        const strings copy = {"glBindTexture(0xde1, 1)", "glCopyTexSubImage2D(0xde1, 0, 0, 0, 0, 0, 64, 64)",
                              "glBindTexture(0xde1, 2)"};
        strings expected = copy;
        if (native) {
            expected.push_back("glCopyTexSubImage2D(0xde1, 0, 0, 0, 0, 0, 64, 64)");
        } else {
            // Without the extension the depth is read out with glReadPixels and uploaded with
            // glTexImage2D, which defines the whole image anew instead of updating it in place.
            expected.push_back("glReadPixels(0, 0, 64, 64, 0x1902, 0x1403)");
            expected.push_back("glTexImage2D(0xde1, 0, 32834, 64, 64, 0, 0x1909, 0x1403)");
        }
        // One glFinish covers both copies, and it comes last so that neither is still pending at
        // the switch.
        expected.push_back("glFinish()");
        EXPECT_EQ(recording_gl::texts(), expected);
        EXPECT_EQ(fake.count("make_current"), 2);  // in, and back once
    }
}

TEST_F(Capture, RenderToTextureWithDepthRestoresTheCallerOnce) {
    RenderTexture rt(64, 64, true, true);
    make_target(rt, fake, 0);
    ASSERT_TRUE(rt.BeginCapture());
    // One release for the colour image and one for the depth image; args[1] of each call names the
    // image.
    EXPECT_EQ(fake.count("release_tex_image"), 2);
    EXPECT_EQ(fake.find("release_tex_image", 1)->args[1], ws::depth_component_nv);
    fake.calls.clear();
    ASSERT_TRUE(rt.EndCapture());
    // A single switch back serves both binds; a second one for the depth image would show up in
    // this list.
    EXPECT_EQ(fake.call_names(), (strings{"make_current", "bind_tex_image", "bind_tex_image"}));
    EXPECT_EQ(fake.find("bind_tex_image", 1)->args[1], ws::depth_component_nv);
}

// The two contexts share the texture names, but what one context did is
// only sure to be seen by the other once it has completed: every switch of
// a capture comes right after a glFinish in the context it leaves.
TEST_F(Capture, EverySwitchWaitsForTheContextItLeaves) {
    struct switch_case {
        const char* what;
        int mode;
        bool depth_texture;
    };
    const switch_case cases[] = {
        {"copy mode", 1, false},
        {"copy mode with a depth texture", 1, true},
        {"render-to-texture mode", 0, false},
        {"render-to-texture mode with a depth texture", 0, true},
    };
    for (const switch_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> gl_calls_before_switch;  // outlives rt, whose release the observer may see
        RenderTexture rt(64, 64, true, c.depth_texture);
        make_target(rt, fake, c.mode, c.depth_texture);
        // Notes how many GL calls were logged when each switch happens, which places the switches
        // within the GL log. In copy mode without depth, BeginCapture logs one call and EndCapture
        // three, so two frames give 1, 4, 5 and 8, and entries 0, 3, 4 and 7 must be glFinish.
        fake.on_call = [&](const ws::fake_backend::call& call) {
            if (call.name == "make_current") gl_calls_before_switch.push_back(recording_gl::calls().size());
        };
        // The second frame covers a BeginCapture that follows an EndCapture, not only one that
        // follows Initialize.
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(rt.BeginCapture());
            ASSERT_TRUE(rt.EndCapture());
        }
        fake.on_call = nullptr;
        ASSERT_EQ(gl_calls_before_switch.size(), 4u);  // in and back, twice
        size_t previous_switch = 0;
        for (size_t at : gl_calls_before_switch) {
            // Each switch needs a GL call of its own since the last one. Without this check, a
            // switch with none would find the previous switch's glFinish at index at - 1 and pass;
            // it also keeps that index from going below 0 at the first switch.
            ASSERT_GT(at, previous_switch) << "no GL call in the context being left";
            EXPECT_EQ(recording_gl::calls()[at - 1].name, "glFinish");
            previous_switch = at;
        }
    }
}

// A failing window-system step makes the capture return false at once,
// without a message; whatever is current then stays current.
struct step_failure {
    const char* what;
    int mode;
    const char* failing;
    bool in_begin;                  // fails in BeginCapture (else in EndCapture)
    bool pbuffer_current_after;     // the buffer's context is left current
};

TEST_F(Capture, AFailingStepEndsTheCaptureWithFalseAndNoMessage) {
    // The last column follows from how far the capture got: a failed switch back leaves the
    // buffer's context current, while a failed bind comes after that switch has succeeded, so the
    // caller's context is current again.
    const step_failure cases[] = {
        {"switching in", 1, "make_current", true, false},
        {"releasing the buffer", 0, "release_tex_image", true, false},
        {"switching back, copy mode", 1, "make_current", false, true},
        {"switching back, render-to-texture mode", 0, "make_current", false, true},
        {"binding the buffer", 0, "bind_tex_image", false, false},
    };
    for (const step_failure& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fake, so neither an injected failure nor a changed current
        // context carries over. rt lives in the inner scope, so that its destructor has run
        // against this fake before all_released() is asked.
        ws::fake_backend fresh;
        fresh.flags = fake.flags;
        ws::use(&fresh);
        {
            RenderTexture rt(256, 256, true, false);
            make_target(rt, fresh, c.mode);
            if (c.in_begin) {
                // Injected only after make_target, so that Initialize, which may need the same
                // step, isn't the one to fail.
                fresh.fail(c.failing);
                EXPECT_FALSE(rt.BeginCapture());
            } else {
                ASSERT_TRUE(rt.BeginCapture());
                fresh.fail(c.failing);
                EXPECT_FALSE(rt.EndCapture());
            }
            EXPECT_EQ(fresh.current_context_value == rt.pbuffer_context, c.pbuffer_current_after);
            EXPECT_EQ(stderr_text(), "");
            // Lifted before rt is destroyed, so that its cleanup can use the same step.
            fresh.stop_failing(c.failing);
        }
        EXPECT_TRUE(fresh.all_released());
        // fresh ends with this iteration, so the fixture's fake has to be the one in use again by
        // then.
        ws::use(&fake);
    }
}

TEST_F(Capture, InvalidateDuringACaptureMakesNoContextCurrentFirst) {
    RenderTexture rt(256, 256, true, false);
    make_target(rt, fake, 1);
    ASSERT_TRUE(rt.BeginCapture());
    fake.calls.clear();
    EXPECT_TRUE(rt.Invalidate());
    // Invalidate asks which context is current and, finding the buffer's own, lets go of it before
    // deleting it. It doesn't return to the caller's context: the only switch is to none. The next
    // test, with the caller's context current, has no make_current in its list.
    EXPECT_EQ(fake.call_names(), (strings{"current_context", "make_current", "delete_context", "release_pbuffer_dc",
                                          "destroy_pbuffer"}));
    EXPECT_EQ(fake.find("make_current")->args, handles(nullptr, nullptr));
    EXPECT_TRUE(fake.all_released());
}

TEST_F(Capture, InvalidateClearsTheFlagsReleasesOnceAndThenFindsNothing) {
    RenderTexture rt(256, 256, true, false);
    make_target(rt, fake, 1);
    EXPECT_TRUE(rt.Invalidate());
    EXPECT_FALSE(rt.initialized || rt.is_float || rt.is_rectangle || rt.has_depth_buffer || rt.is_mipmapped);
    EXPECT_EQ(rt.red_bits + rt.green_bits + rt.blue_bits + rt.alpha_bits, 0);
    EXPECT_EQ(recording_gl::texts(), strings{"glDeleteTextures(1, 1)"});
    EXPECT_EQ(fake.call_names(), (strings{"current_context", "delete_context", "release_pbuffer_dc", "destroy_pbuffer"}));
    EXPECT_TRUE(fake.all_released());

    fake.calls.clear();
    recording_gl::start();
    // False here means that there was nothing to release; Reset treats that as a failure, as the
    // test of a fresh object shows.
    EXPECT_FALSE(rt.Invalidate());  // nothing left to delete
    EXPECT_TRUE(recording_gl::calls().empty());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Capture, ResetInvalidatesThenTakesTheNewSizeAndWishes) {
    RenderTexture rt(256, 256, true, false);
    make_target(rt, fake, 1);
    EXPECT_TRUE(rt.Reset(64, 32, false, true));
    EXPECT_EQ(rt.buffer_width, 64);
    EXPECT_EQ(rt.buffer_height, 32);
    EXPECT_FALSE(rt.wants_color_texture);
    EXPECT_TRUE(rt.wants_depth_texture);
    // Reset only records the new size and wishes; Initialize must be called again before the next
    // capture.
    EXPECT_FALSE(rt.initialized);
    EXPECT_TRUE(fake.all_released());
}

TEST_F(Capture, EveryOperationOnAFreshObjectMakesNoCallAndTheFailingOnesSaySo) {
    RenderTexture rt(256, 256, true, true);
    fake.calls.clear();
    // Binding without a texture is silently ignored: the first message found below is the one from
    // Reset.
    rt.Bind();
    rt.BindDepth();
    EXPECT_TRUE(recording_gl::calls().empty());

    // Reset gives up when Invalidate returns false, before it takes the new values, so an object
    // that was never initialized keeps its 256 x 256.
    EXPECT_FALSE(rt.Reset(128, 128, true, false));
    EXPECT_EQ(stderr_text(), "RenderTexture::Reset(): failed to invalidate.\n");
    EXPECT_EQ(rt.buffer_width, 256);  // unchanged

    EXPECT_FALSE(rt.BeginCapture());
    EXPECT_EQ(stderr_text(), "RenderTexture::BeginCapture(): Texture is not initialized!\n");
    EXPECT_FALSE(rt.EndCapture());
    EXPECT_EQ(stderr_text(), "RenderTexture::EndCapture(): Texture is not initialized!\n");
    EXPECT_FALSE(rt.Invalidate());

    EXPECT_TRUE(recording_gl::calls().empty());
    EXPECT_TRUE(fake.calls.empty());
    // BeginCapture refuses before it saves the caller's context, so there is nothing for
    // EndCapture to go back to.
    EXPECT_EQ(rt.saved_context, nullptr);
}

TEST(ReportMissingExtensions, PrintsTheHeadingAndAtMost511CharactersOfTheListAndReturnsFalse) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(RenderTexture::ReportMissingExtensions("GL_A or GL_B"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: RenderTexture requires the following unsupported OpenGL extensions: \nGL_A or GL_B");
    const std::string long_list(600, 'x');
    ::testing::internal::CaptureStderr();
    RenderTexture::ReportMissingExtensions(long_list.c_str());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The heading's only newline is at its end, so what follows it is the list: 600 characters
    // went in, 511 come out, and the rest is dropped without a mark.
    EXPECT_EQ(printed.substr(printed.find('\n') + 1), std::string(511, 'x'));
}

}  // namespace
}  // namespace target_test
