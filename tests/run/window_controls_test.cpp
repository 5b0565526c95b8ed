// The window's keys in a live run: key presses sent to the qel-host window
// through the X server pause it, step it, save the frame shown and reset
// the graph. The frame numbers come from the run itself, asked over OSC,
// since both go through the same hook between frames. The frame saved is
// the one shown, drawn at the run's samples.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "osc_client.h"
#include "pixel_fixture.h"
#include "render/image.h"
#include "run/run_outputs.h"
#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;

// The process that made a window, from its _NET_WM_PID (which GLFW sets), or 0.
long window_process(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &after, &value) == Success &&
        value) {
        if (format == 32 && items == 1) pid = *reinterpret_cast<long*>(value);
        XFree(value);
    }
    return pid;
}

// The window of that title this process made, or 0: other tests may have
// windows of the same title open on the display at the same time.
Window window_named(Display* display, Window under, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) && name) {
        const bool found = std::string(name) == title && window_process(display, under) == long(getpid());
        XFree(name);
        if (found) return under;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = window_named(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// Presses and lets go of keys in a window of another client, as the X server would.
class x_keyboard {
public:
    x_keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~x_keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    // Waits (at most 20 s) for the window to be there.
    bool find(const char* title) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (display_ && !window_ && std::chrono::steady_clock::now() < deadline) {
            window_ = window_named(display_, DefaultRootWindow(display_), title);
            if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return window_ != 0;
    }
    void press(KeySym key) {
        XKeyEvent e{};
        e.display = display_;
        e.window = window_;
        e.root = DefaultRootWindow(display_);
        e.time = (time_ += 10);  // GLFW takes one press per key and time stamp
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(display_, key);
        for (int type : {KeyPress, KeyRelease}) {
            e.type = type;
            XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&e));
        }
        XFlush(display_);
    }

private:
    Display* display_;
    Window window_ = 0;
    Time time_ = 1000;
};

constexpr const char* window_graph = R"({"modules": [
  {"name": "disc", "library": "mesh.generators.shapes", "module": 3}],
 "run": {"width": 64, "height": 48, "rate": 40, "background": [0, 0, 1]}})";

class WindowControls : public run_test::graph_run {
protected:
    void options_hook(qel_host::graph_options& options) override {
        options.window = true;
        options.osc = std::to_string(port_);
    }
    const int port_ = run_test::free_port();
};

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The run's frame once `settled` holds for it (asked every 100 ms, at most
// 20 s), so that a loaded machine only makes the test slower: the host
// answers between two frames, and at the graph's rate several frames pass
// between two questions unless the run is paused.
int frame_once(run_test::osc_client& osc, const std::function<bool(int before, int now)>& settled) {
    int before = osc.frame();
    for (int ask = 0; ask < 200; ++ask) {
        wait_ms(100);
        const int now = osc.frame();
        if (settled(before, now)) return now;
        before = now;
    }
    return -1;
}

TEST_F(WindowControls, KeysPauseStepSaveAndResetTheRun) {
    int paused = -1, paused_later = -1, stepped = -1, resumed = -1;
    bool found = false;
    int status = -1;
    // Frames enough for the keys under any load; Escape ends the run after them.
    std::thread run_thread([&] { status = run(window_graph, dir_, {{"--frames", "4000"}}); });
    {
        x_keyboard keys;
        found = keys.find("qel-host");
        run_test::osc_client osc(port_);
        if (found) {
            frame_once(osc, [](int, int now) { return now > 0; });  // running
            keys.press(XK_space);
            paused = frame_once(osc, [](int before, int now) { return now == before; });
            wait_ms(300);
            paused_later = osc.frame();
            keys.press(XK_period);
            frame_once(osc, [&](int, int now) { return now != paused; });
            wait_ms(200);
            stepped = osc.frame();
            keys.press(XK_s);
            keys.press(XK_r);
            keys.press(XK_space);
            resumed = frame_once(osc, [&](int, int now) { return now > stepped; });
            keys.press(XK_Escape);
        }
    }
    run_thread.join();
    ASSERT_TRUE(found) << "no window named qel-host";
    ASSERT_EQ(status, qel_host::run_ok) << err_.str();
    EXPECT_GT(paused, 0);
    EXPECT_EQ(paused_later, paused) << "no frame while paused";
    EXPECT_EQ(stepped, paused + 1) << "one frame for '.'";
    EXPECT_GT(resumed, stepped);
    const fs::path saved = dir_ / ("window_" + qel_host::frame_file_name(stepped, 10000));
    ASSERT_TRUE(fs::exists(saved)) << err_.str();
    const qel_host::rgba_image image = qel_host::read_png(saved.string());
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.at(2, 2)[2], 255) << "the background of the frame shown";
    EXPECT_NE(err_.str().find("qel-host: graph reset to its first frame"), std::string::npos) << err_.str();
    const std::string keys_line = "qel-host: window keys: Space pause or resume, . one frame while paused, S save";
    EXPECT_NE(err_.str().find(keys_line), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find(keys_line), err_.str().rfind(keys_line)) << "said once";
}

// The frame a window run shows, saved with S, at `samples`; the run is
// ended with Escape once the file is there. The disc and the camera stand
// still, so every frame shown is the same.
class WindowSamples : public WindowControls {
protected:
    qel_host::rgba_image frame_shown(const std::string& samples) {
        const fs::path out = dir_ / ("samples_" + samples);
        int status = -1;
        std::string err;
        fs::path saved;
        std::thread run_thread([&] {
            status = run(window_graph, out, {{"--frames", "400"}, {"--samples", samples}});
            err = err_.str();
        });
        {
            x_keyboard keys;
            if (keys.find("qel-host")) {
                keys.press(XK_s);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (saved.empty() && std::chrono::steady_clock::now() < deadline) {
                    wait_ms(20);
                    std::error_code ec;
                    for (const fs::directory_entry& e : fs::directory_iterator(out, ec))
                        if (e.path().filename().string().rfind("window_frame_", 0) == 0) saved = e.path();
                }
                keys.press(XK_Escape);
            }
        }
        run_thread.join();
        EXPECT_EQ(status, qel_host::run_ok) << err;
        EXPECT_FALSE(saved.empty()) << "no frame saved: " << err;
        return saved.empty() ? qel_host::rgba_image() : qel_host::read_png(saved.string());
    }
};

TEST_F(WindowSamples, TheFrameShownIsDrawnAtTheRunsSamples) {
    const qel_host::rgba_image one = frame_shown("1"), four = frame_shown("4");
    ASSERT_EQ(one.width, 64);
    ASSERT_EQ(four.width, 64);
    const pixel_test::sampling_difference d = pixel_test::sampling_difference_of(one, four);
    EXPECT_GT(d.at_edges, 20) << "the ring's edges";
    EXPECT_EQ(d.in_flat_areas, 0);
}

}  // namespace
