/*
 * GLFW callbacks gather mouse and key input into one live_window_input, which they reach through
 * the window's user pointer. poll runs those callbacks, fits the drawing surface to the window,
 * then turns the gathered motion into camera movement and zeroes it. Key actions queue separately
 * until take_key_actions empties them. Frames are drawn into drawing_, and present and read_frame
 * resolve it, use the window's surface, then bind it again for the next drawing.
 */
#include "render/live_window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include "render/gl_context.h"
#include "render/multisample_framebuffer.h"
#include "render/render_error.h"
#include "render/virtual_display.h"

namespace qel_host {

struct live_window_input {
    bool orbiting = false;
    bool zooming = false;
    double last_x = 0.0, last_y = 0.0;
    double drag_x = 0.0, drag_y = 0.0;  // since the last poll
    double zoom_steps = 0.0;
    std::vector<window_key_action> keys;  // since the last take_key_actions
};

static_assert(GLFW_KEY_S == 'S' && GLFW_KEY_R == 'R' && GLFW_KEY_SPACE == ' ' && GLFW_KEY_PERIOD == '.',
              "window_keys names GLFW's keys by their characters");

namespace {

// Degrees of orbit per pixel dragged, and zoom factor per wheel step.
constexpr double orbit_degrees_per_pixel = 0.4, zoom_per_step = 0.9;

// Copied because GLFW's description lasts only until the callback returns, while the constructor
// reads it later for its exception text.
std::string last_glfw_error;
void remember_glfw_error(int, const char* description) { last_glfw_error = description ? description : ""; }

live_window_input& input_of(GLFWwindow* w) {
    return *static_cast<live_window_input*>(glfwGetWindowUserPointer(w));
}

void on_mouse_button(GLFWwindow* w, int button, int action, int) {
    auto& in = input_of(w);
    const bool pressed = action == GLFW_PRESS;
    if (button == GLFW_MOUSE_BUTTON_LEFT) in.orbiting = pressed;
    if (button == GLFW_MOUSE_BUTTON_RIGHT) in.zooming = pressed;
    // The next difference starts at the button event, so a drag made before any cursor event does
    // not jump from (0, 0).
    glfwGetCursorPos(w, &in.last_x, &in.last_y);
}

void on_cursor(GLFWwindow* w, double x, double y) {
    auto& in = input_of(w);
    const double dx = x - in.last_x, dy = y - in.last_y;
    in.last_x = x;
    in.last_y = y;
    // With both buttons held, orbiting wins.
    if (in.orbiting) {
        in.drag_x += dx;
        in.drag_y += dy;
    } else if (in.zooming) {
        // Window y grows downwards, so dragging up 40 pixels (dy = -40) adds 2 steps and moves the
        // camera closer.
        in.zoom_steps -= dy / 20.0;
    }
}

void on_scroll(GLFWwindow* w, double, double y) { input_of(w).zoom_steps += y; }

void on_key(GLFWwindow* w, int key, int, int action, int) {
    // Releases and auto-repeats are dropped, so holding a key down gives one action.
    if (action != GLFW_PRESS) return;
    if (key == GLFW_KEY_ESCAPE) glfwSetWindowShouldClose(w, GLFW_TRUE);
    for (const window_key& k : window_keys)
        if (k.key == key) input_of(w).keys.push_back(k.action);
}

}  // namespace

std::string window_keys_text() {
    std::string text;
    for (const window_key& k : window_keys) text += std::string(k.name) + " " + k.what + ", ";
    return text + "Escape closes the window";
}

void steer_orbit_camera(orbit_camera& camera, double dx, double dy, double zoom_steps) {
    // A drag of 100 pixels to the right lowers the azimuth by 40 degrees; the angle is not
    // wrapped.
    camera.azimuth_deg = float(camera.azimuth_deg - dx * orbit_degrees_per_pixel);
    camera.elevation_deg = float(std::clamp(camera.elevation_deg + dy * orbit_degrees_per_pixel, -90.0, 90.0));
    // Steps act as an exponent: 2 give a factor of 0.81, -1 about 1.11. The factor is positive, so
    // zooming in does not carry the distance through zero.
    if (zoom_steps != 0.0) camera.distance = float(camera.distance * std::pow(zoom_per_step, zoom_steps));
}

live_window::live_window(int width, int height, const std::string& title, int samples) {
    if (!has_display()) throw render_error("no X display: --window needs one (set DISPLAY)");
    // Set before glfwInit, which GLFW allows, so that a failing initialisation is explained too.
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit()) throw render_error("cannot open a window: " + last_glfw_error);
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) {
        glfwTerminate();
        throw render_error("cannot open a window: " + last_glfw_error);
    }
    input_ = std::make_unique<live_window_input>();
    // The callbacks dereference this pointer unchecked, so it is set before they are installed.
    glfwSetWindowUserPointer(window_, input_.get());
    glfwSetMouseButtonCallback(window_, on_mouse_button);
    glfwSetCursorPosCallback(window_, on_cursor);
    glfwSetScrollCallback(window_, on_scroll);
    glfwSetKeyCallback(window_, on_key);
    glfwMakeContextCurrent(window_);
    // Asks glfwSwapBuffers to wait for the display's refresh, which paces a loop that calls
    // present.
    glfwSwapInterval(1);
    try {
        initialise_glew_for_current_context();
        drawing_ = std::make_unique<multisampled_surface>(framebuffer_width(), framebuffer_height(), samples);
    } catch (...) {
        // An exception leaving a constructor skips the destructor, so the window and GLFW are
        // given up here.
        release();
        throw;
    }
}

live_window::~live_window() { release(); }

// The order matters: deleting the samples needs the context that goes with the window.
// glfwTerminate then ends GLFW for the whole process, including other windows.
void live_window::release() noexcept {
    drawing_.reset();  // in the window's context, current since the constructor
    glfwDestroyWindow(window_);
    glfwTerminate();
}

bool live_window::is_open() const { return !glfwWindowShouldClose(window_); }
void live_window::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

void live_window::poll(orbit_camera& camera) {
    glfwPollEvents();
    // Comes after the events so that it sees a resize among them; it also binds the samples.
    drawing_->resize(framebuffer_width(), framebuffer_height());  // the next frame's size
    steer_orbit_camera(camera, input_->drag_x, input_->drag_y, input_->zoom_steps);
    input_->drag_x = input_->drag_y = input_->zoom_steps = 0.0;
}

std::vector<window_key_action> live_window::take_key_actions() {
    std::vector<window_key_action> keys;
    // Hands over the queue and leaves an empty one, so each press is delivered once.
    keys.swap(input_->keys);
    return keys;
}

void live_window::present() {
    drawing_->resolve();
    glfwSwapBuffers(window_);
    drawing_->bind();
}

void live_window::read_frame(rgba_image& into) {
    drawing_->resolve();
    // resolve has left the window's surface bound for reading; with one sample the frame is
    // already there.
    read_framebuffer(framebuffer_width(), framebuffer_height(), into);
    drawing_->bind();
}

int live_window::samples() const { return drawing_->samples(); }

int live_window::framebuffer_width() const {
    int w = 0;
    // Pixels, which may differ from the window's size in screen coordinates; GLFW accepts null for
    // the dimension not wanted.
    glfwGetFramebufferSize(window_, &w, nullptr);
    return w;
}

int live_window::framebuffer_height() const {
    int h = 0;
    glfwGetFramebufferSize(window_, nullptr, &h);
    return h;
}

double live_window::seconds() const { return glfwGetTime(); }

}  // namespace qel_host
