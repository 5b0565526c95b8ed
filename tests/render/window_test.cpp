// A live window opens on the display, draws and shows a frame; with
// several samples its frames are drawn multisampled and resolved before they
// are read or shown, and a count the driver does not offer is refused.
#include "pixel_fixture.h"  // gtest and GLEW first

#include <string>

#include "render/image.h"
#include "render/live_window.h"
#include "render/multisample_framebuffer.h"
#include "render/scene_renderer.h"

namespace {

TEST(LiveWindow, OpensDrawsAndPresents) {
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

// The slanted edge drawn in a window of `samples`, as read_frame gives it;
// the window is shown afterwards, as a run shows each frame.
qel_host::rgba_image window_slanted_edge(int samples, int* taken = nullptr) {
    qel_host::live_window window(64, 48, "qel-host samples test", samples);
    if (taken) *taken = window.samples();
    pixel_test::draw_slanted_edge_frame(64, 48);
    qel_host::rgba_image frame;
    window.read_frame(frame);
    window.present();
    return frame;
}

TEST(LiveWindowSamples, FramesAreDrawnAtTheSamplesAndResolvedBeforeTheyAreRead) {
    int taken = 0;
    const qel_host::rgba_image one = window_slanted_edge(1), four = window_slanted_edge(4, &taken);
    EXPECT_GE(taken, 4);
    ASSERT_EQ(four.width, 64);
    ASSERT_EQ(four.height, 48);
    EXPECT_EQ(pixel_test::intermediate_pixels(one), 0);
    EXPECT_GT(pixel_test::intermediate_pixels(four), 24) << "the edge crosses every row";
    const pixel_test::sampling_difference d = pixel_test::sampling_difference_of(one, four);
    EXPECT_GT(d.at_edges, 24);
    EXPECT_EQ(d.in_flat_areas, 0);
}

TEST(LiveWindowSamples, MoreThanTheDriverOffersIsRefusedNamingTheMost) {
    int most = 0;
    {
        qel_host::live_window probe(16, 16, "qel-host probe");
        most = qel_host::max_framebuffer_samples();
    }
    try {
        qel_host::live_window window(16, 16, "qel-host samples test", most + 1);
        ADD_FAILURE() << most + 1 << " samples were accepted";
    } catch (const qel_host::sample_count_error& e) {
        EXPECT_EQ(e.most(), most);
        EXPECT_NE(std::string(e.what()).find("at most " + std::to_string(most)), std::string::npos) << e.what();
    }
}

}  // namespace
