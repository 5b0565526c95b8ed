// A window on the X display for watching a graph run in real time.
//
//   live_window window(800, 600, "qel-host");
//   while (window.is_open()) {
//       window.poll(camera);                    // mouse steers the orbit camera
//       ... run a frame, draw it at window.framebuffer_width() x height ...
//       window.present();
//   }
//
// With more than one sample every frame is drawn into a multisampled
// framebuffer of the window's size (render/multisample_framebuffer.h, made
// again by poll() when the window has been resized); present() and read_frame() resolve it
// into the window's surface first. With one, frames go straight to the
// window as before the option existed.
//
// Left drag orbits (azimuth, elevation), the wheel or a right drag zooms,
// Escape or the window's close button ends. The keys of window_keys are
// kept for the caller (take_key_actions), which decides what they do. The
// context is legacy-profile, made current by the constructor, with GLEW
// initialised for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/camera.h"
#include "render/image.h"

struct GLFWwindow;

namespace qel_host {

struct live_window_input;  // mouse state and keys between polls
class multisampled_surface;

enum class window_key_action { pause_or_resume, step, save_frame, reset };

// The window's keys besides Escape: the one list that the key handling, the
// usage text and the line shown when the window opens are made from.
struct window_key {
    int key;           // the GLFW key code, which for these is the character ('S' is GLFW_KEY_S)
    const char* name;  // as the usage text shows it
    window_key_action action;
    const char* what;
};

constexpr window_key window_keys[] = {
    {' ', "Space", window_key_action::pause_or_resume, "pause or resume"},
    {'.', ".", window_key_action::step, "one frame while paused"},
    {'S', "S", window_key_action::save_frame, "save the frame shown as PNG in the output folder"},
    {'R', "R", window_key_action::reset, "reset the graph to its first frame"},
};

// "Space pause or resume, . one frame while paused, ..., Escape closes the window"
std::string window_keys_text();

class live_window {
public:
    // Throws render_error (sample_count_error for more samples than the driver offers).
    live_window(int width, int height, const std::string& title, int samples = 1);
    ~live_window();
    live_window(const live_window&) = delete;
    live_window& operator=(const live_window&) = delete;

    bool is_open() const;
    void close();
    // Takes the window system's events and applies the mouse to `camera`;
    // the samples follow the window's size.
    void poll(orbit_camera& camera);
    // The keys of window_keys pressed since the last call, in order.
    std::vector<window_key_action> take_key_actions();
    // Shows the frame drawn (resolved first).
    void present();
    // The frame drawn so far, resolved, at the framebuffer's size; the next
    // drawing goes to the samples again.
    void read_frame(rgba_image& into);
    // 1, or what the driver made of the count asked for.
    int samples() const;

    int framebuffer_width() const;
    int framebuffer_height() const;
    // Seconds since the window opened, from the window system's clock.
    double seconds() const;

private:
    void release() noexcept;

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<live_window_input> input_;
    std::unique_ptr<multisampled_surface> drawing_;
};

// Applies a mouse drag of (dx, dy) pixels and `zoom_steps` wheel steps to an
// orbit camera; the elevation stays within [-90, 90] degrees.
void steer_orbit_camera(orbit_camera& camera, double dx, double dy, double zoom_steps);

}  // namespace qel_host
