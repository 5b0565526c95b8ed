// Without a usable X display the host says so in one line that tells what to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/gl_context.h"
#include "render/live_window.h"
#include "render/render_error.h"

namespace {

// Sets DISPLAY for one test and puts the old value back.
class display_setting {
public:
    // A null value removes the variable, while "" sets it to an empty text; the two are different
    // environments.
    explicit display_setting(const char* value) {
        // The text is copied because the pointer from getenv may no longer hold after setenv. had_
        // tells an unset variable from one that was set but empty.
        if (const char* old = std::getenv("DISPLAY")) saved_ = old, had_ = true;
        if (value) setenv("DISPLAY", value, 1);
        else unsetenv("DISPLAY");
    }
    ~display_setting() {
        if (had_) setenv("DISPLAY", saved_.c_str(), 1);
        else unsetenv("DISPLAY");
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Catches render_error only, so an exception of another type escapes and fails the test. The
// placeholder text makes a missing error show up in the comparison.
std::string error_of(void (*attempt)()) {
    try {
        attempt();
    } catch (const qel_host::render_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(NoDisplay, OffscreenContextTellsToUseXvfb) {
    // Unset and empty must give the same message. The cast gives both list elements the type const
    // char*, which the braced list needs.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        display_setting display(value);
        EXPECT_EQ(error_of([] { qel_host::offscreen_gl_context gl(64, 64); }),
                  "no X display: run under xvfb-run or set DISPLAY");
    }
}

TEST(NoDisplay, UnreachableDisplayIsNamed) {
    display_setting display(":97531");
    EXPECT_EQ(error_of([] { qel_host::offscreen_gl_context gl(64, 64); }),
              "cannot open X display ':97531': run under xvfb-run or set DISPLAY to a running X server");
}

TEST(NoDisplay, WindowNeedsADisplay) {
    display_setting display(nullptr);
    EXPECT_EQ(error_of([] { qel_host::live_window w(64, 64, "test"); }),
              "no X display: --window needs one (set DISPLAY)");
}

TEST(OffscreenContext, RejectsAnEmptySizeBeforeTouchingTheDisplay) {
    // With no display set, an error about the size proves that the size is checked first.
    display_setting display(nullptr);
    EXPECT_EQ(error_of([] { qel_host::offscreen_gl_context gl(0, 64); }), "image size must be positive (got 0x64)");
}

}  // namespace
