// A window on the X display for watching a graph run in real time.
//
//   live_window window(800, 600, "qel-host");
//   while (window.is_open()) {
//       window.poll(camera);                    // mouse steers the orbit camera
//       ... run a frame, draw it at window.framebuffer_width() x height ...
//       window.present();
//   }
//
// Left drag orbits (azimuth, elevation), the wheel or a right drag zooms,
// Escape or the window's close button ends. The context is legacy-profile,
// made current by the constructor, with GLEW initialised for it.
#pragma once

#include <string>

#include "core/camera.h"

struct GLFWwindow;

namespace qel_host {

struct live_window_input;  // mouse state between polls

class live_window {
public:
    live_window(int width, int height, const std::string& title);
    ~live_window();
    live_window(const live_window&) = delete;
    live_window& operator=(const live_window&) = delete;

    bool is_open() const;
    void close();
    // Takes the window system's events and applies the mouse to `camera`.
    void poll(orbit_camera& camera);
    void present();
    void make_current();

    int framebuffer_width() const;
    int framebuffer_height() const;
    // Seconds since the window opened, from the window system's clock.
    double seconds() const;

    // Degrees of orbit per pixel dragged, and zoom factor per wheel step.
    static constexpr double orbit_degrees_per_pixel = 0.4;
    static constexpr double zoom_per_step = 0.9;

private:
    GLFWwindow* window_ = nullptr;
    live_window_input* input_ = nullptr;
};

// Applies a mouse drag of (dx, dy) pixels and `zoom_steps` wheel steps to an
// orbit camera; the elevation stays within [-90, 90] degrees.
void steer_orbit_camera(orbit_camera& camera, double dx, double dy, double zoom_steps);

}  // namespace qel_host
