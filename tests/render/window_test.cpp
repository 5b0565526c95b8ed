// A live window opens on the display, draws and shows a frame.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "render/image.h"
#include "render/live_window.h"
#include "render/scene_renderer.h"

namespace {

TEST(live_window, opens_draws_and_presents) {
    qel_host::live_window window(96, 64, "qel-host test");
    ASSERT_TRUE(window.is_open());
    EXPECT_EQ(window.framebuffer_width(), 96);
    EXPECT_EQ(window.framebuffer_height(), 64);
    qel_host::orbit_camera cam;
    window.poll(cam);  // no input: the camera stays
    EXPECT_EQ(cam.azimuth_deg, qel_host::orbit_camera{}.azimuth_deg);
    qel_host::scene_renderer scene;
    scene.begin_frame(cam, 96, 64, color4(0, 1, 0, 1));
    scene.end_frame();
    const auto img = qel_host::read_framebuffer(96, 64);
    EXPECT_EQ(img.at(48, 32)[1], 255);
    window.present();
    window.close();
    EXPECT_FALSE(window.is_open());
}

}  // namespace
