// Videos and animations written off the frame loop, read back with the
// libraries that wrote them: the frames handed over, at their size and rate,
// the first one close to its source (the codecs are lossy); a writer
// destroyed without finish() still leaves a readable file of its frames;
// what cannot be written is one line naming the file and the cause.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "media_reading.h"
#include "render/animation_writer.h"
#include "render/render_error.h"
#include "render/video_writer.h"

namespace {

namespace fs = std::filesystem;
using media_test::mean_colour_difference;
using qel_host::animation_writer;
using qel_host::rgba_image;
using qel_host::video_writer;

class MediaWriters : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array, and dir_ can be set
        // only after the call.
        char pattern[] = "/tmp/qel_media_writers_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// Smooth gradients with a bright square that moves with n: every frame
// differs from the one before, and nothing is finer than the codecs keep.
rgba_image moving_square(int n, int width, int height) {
    rgba_image img(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = img.at(x, y);
            // The square is 16 by 16 and moves 3 pixels a frame. At n = 11 it covers x 37 to 52,
            // still inside a 64-pixel width.
            const bool square = x >= 4 + 3 * n && x < 20 + 3 * n && y >= 8 && y < 24;
            // Multiplying before dividing keeps the integer ramp smooth, and the result stays
            // below 190, so it fits a byte.
            p[0] = square ? 240 : uint8_t(40 + 150 * x / width);
            p[1] = square ? 230 : uint8_t(30 + 120 * y / height);
            p[2] = square ? 60 : 120;
            p[3] = uint8_t(n * 7);  // alpha only records blending: ignored
        }
    }
    return img;
}

// Keeps the top left corner without scaling. The requested size must not exceed the source's,
// since at() is called on the source for each output pixel.
rgba_image cut_to(const rgba_image& source, int width, int height) {
    rgba_image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::copy(source.at(x, y), source.at(x, y) + 4, img.at(x, y));
    return img;
}

// make runs the call that should fail. Only a render_error is caught here; an exception of another
// type escapes and fails the test.
template <class writer_type>
void expect_one_line_naming(const std::string& path, const std::string& cause, writer_type&& make) {
    try {
        make();
        ADD_FAILURE() << path << " was accepted";
    } catch (const qel_host::render_error& e) {
        const std::string line = e.what();
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(cause), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

// The callers' lambdas build the writer as a temporary, so no writer is alive when the path is
// looked up.
template <class writer_type>
void expect_refused_without_a_file(const std::string& path, const std::string& cause, writer_type&& make) {
    expect_one_line_naming(path, cause, make);
    EXPECT_FALSE(fs::exists(path)) << path;
}

struct video_case {
    const char* name;
    const char* codec;  // what the installed FFmpeg is expected to choose
    int width, height;  // odd sides lose their last column or row
};

// Joins the scratch folder with the parameter, so each case writes into a directory of its own.
class VideoFiles : public MediaWriters, public ::testing::WithParamInterface<video_case> {};

TEST_P(VideoFiles, HoldEveryFrameAtItsSizeAndRate) {
    const video_case& c = GetParam();
    const std::string path = file(c.name);
    constexpr int frames = 12;
    {
        video_writer video(path, c.width, c.height, 25.0, 3);  // a short queue: submit waits on the encoder
        for (int n = 0; n < frames; ++n) video.submit(moving_square(n, c.width, c.height));
        // finish() comes before the count is compared because frames are encoded off this thread.
        // The enclosing block then destroys the writer before the file is read.
        video.finish();
        EXPECT_EQ(video.written(), uint64_t(frames));
    }
    const media_test::video_contents back = media_test::read_video(path);
    EXPECT_EQ(back.codec, c.codec);
    EXPECT_EQ(back.frames, frames);
    // Clearing the lowest bit rounds down to an even number: 65x49 is expected back as 64x48.
    EXPECT_EQ(back.width, c.width & ~1);
    EXPECT_EQ(back.height, c.height & ~1);
    EXPECT_DOUBLE_EQ(back.frames_per_second, 25.0);
    // An odd side is cropped, not squeezed, so the source is cut the same way before comparing.
    // The limit is a mean of 4 levels out of 255.
    EXPECT_LT(mean_colour_difference(back.first, cut_to(moving_square(0, c.width, c.height), back.width, back.height)),
              4.0);
}

// The cases are named by index because the dots in the file names are not allowed in a test name.
// The upper-case c.MKV checks that the extension's case does not matter.
INSTANTIATE_TEST_SUITE_P(Containers, VideoFiles,
                         ::testing::Values(video_case{"a.mp4", "h264", 64, 48}, video_case{"b.webm", "vp9", 64, 48},
                                           video_case{"c.MKV", "h264", 64, 48}, video_case{"odd.mp4", "h264", 65, 49}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(MediaWriters, AVideoDestroyedWithoutFinishPlaysItsFramesSoFar) {
    for (const char* name : {"stopped.mp4", "stopped.webm"}) {
        {
            video_writer video(file(name), 64, 48, 30.0);
            for (int n = 0; n < 7; ++n) video.submit(moving_square(n, 64, 48));
        }  // a run that stops on an error or Ctrl-C
        // The count comes from decoding, so the destructor has to encode what is still queued,
        // drain the encoder and close the container.
        EXPECT_EQ(media_test::read_video(file(name)).frames, 7) << name;
    }
}

// Three good frames, one of the wrong size, then finish(): the failure
// names the file and the frame; the file holds the three.
template <class writer_type>
void hand_over_a_wrong_frame(writer_type& writer, const std::string& path) {
    // These submits stand outside the try, so the wrong size must not throw here: the error is
    // expected from finish(). Frames count from 0, which makes the fourth one frame 3.
    for (int n = 0; n < 3; ++n) writer.submit(moving_square(n, 64, 48));
    writer.submit(moving_square(3, 32, 32));
    try {
        writer.finish();
        ADD_FAILURE() << "a frame of the wrong size was encoded";
    } catch (const qel_host::render_error& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": frame 3 is 32x32"), std::string::npos) << e.what();
    }
    // The failure sticks: even a frame of the right size is refused afterwards.
    EXPECT_THROW(writer.submit(moving_square(4, 64, 48)), qel_host::render_error);
}

TEST_F(MediaWriters, AFrameThatFailsIsReportedAndTheFramesBeforeItAreKept) {
    const std::string video_path = file("broken.mp4"), animation_path = file("broken.webp");
    video_writer video(video_path, 64, 48, 30.0);
    hand_over_a_wrong_frame(video, video_path);
    // video is still in scope here, so the file must already be complete when finish() throws,
    // without help from the destructor.
    EXPECT_EQ(media_test::read_video(video_path).frames, 3);
    animation_writer animation(animation_path, 64, 48, 30.0);
    hand_over_a_wrong_frame(animation, animation_path);
    EXPECT_EQ(media_test::read_animation(animation_path).end_timestamps_ms.size(), 3u);
}

TEST_F(MediaWriters, AFrameAfterFinishIsRefusedNamingTheFile) {
    const std::string video_path = file("done.mp4"), animation_path = file("done.webp");
    video_writer video(video_path, 64, 48, 30.0);
    animation_writer animation(animation_path, 64, 48, 30.0);
    // Both writers are finished without a frame, so the refusals below depend on finish() alone
    // and not on earlier submits.
    video.finish();
    animation.finish();
    expect_one_line_naming(video_path, "after the file was finished", [&] { video.submit(moving_square(0, 64, 48)); });
    expect_one_line_naming(animation_path, "after the file was finished",
                           [&] { animation.submit(moving_square(0, 64, 48)); });
}

TEST_F(MediaWriters, AVideoThatCannotBeWrittenIsOneLine) {
    // file() only builds a path, so no_such_folder is never created and opening a file inside it
    // has to fail.
    const std::string gif = file("a.gif"), bare = file("video"), absent = file("no_such_folder/a.mp4");
    expect_refused_without_a_file(gif, "unknown video extension '.gif'", [&] { video_writer(gif, 64, 48, 30); });
    expect_refused_without_a_file(bare, "unknown video extension ''", [&] { video_writer(bare, 64, 48, 30); });
    expect_refused_without_a_file(absent, "No such file or directory", [&] { video_writer(absent, 64, 48, 30); });
    // A width of 1 would become 0 once the odd column is dropped, so no picture would be left to
    // encode.
    expect_refused_without_a_file(file("tiny.mp4"), "2 or more pixels", [&] { video_writer(file("tiny.mp4"), 1, 48, 30); });
    expect_refused_without_a_file(file("still.mp4"), "frame rate", [&] { video_writer(file("still.mp4"), 64, 48, 0); });
}

TEST_F(MediaWriters, AnAnimationLoopsWithOneFramePerSubmitAtTheRate) {
    const std::string path = file("a.webp");
    {
        animation_writer animation(path, 64, 48, 25.0);
        for (int n = 0; n < 8; ++n) animation.submit(moving_square(n, 64, 48));
        animation.finish();
        EXPECT_EQ(animation.written(), 8u);
    }
    const media_test::animation_contents back = media_test::read_animation(path);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    EXPECT_EQ(back.loop_count, 0);
    // At 25 frames a second each frame lasts 40 ms, and the times are ends rather than starts, so
    // the eighth is 8 * 40 = 320.
    EXPECT_EQ(back.end_timestamps_ms, (std::vector<int>{40, 80, 120, 160, 200, 240, 280, 320}));
    EXPECT_LT(mean_colour_difference(back.first, moving_square(0, 64, 48)), 4.0);
    // Frame 0 was submitted with alpha 0, so 255 here shows that the writer ignores the source's
    // alpha.
    for (size_t i = 3; i < back.first.pixels.size(); i += 4) ASSERT_EQ(back.first.pixels[i], 255) << "opaque";
}

TEST_F(MediaWriters, AnAnimationIsScaledDownToItsWidth) {
    const std::string path = file("small.webp");
    {
        // The last argument is the output width, and the height keeps the proportions: 96 * 32 /
        // 128 = 24.
        animation_writer animation(path, 128, 96, 10.0, 32);
        EXPECT_EQ(animation.height(), 24);
        animation.submit(moving_square(0, 128, 96));
        animation.submit(moving_square(1, 128, 96));
    }  // destroyed without finish(): the frames so far are written
    const media_test::animation_contents back = media_test::read_animation(path);
    EXPECT_EQ(back.width, 32);
    EXPECT_EQ(back.height, 24);
    EXPECT_EQ(back.end_timestamps_ms, (std::vector<int>{100, 200}));
    // The source is reduced with downscale() to the same 32x24 before comparing, and the limit is
    // looser than for the full-size animation.
    EXPECT_LT(mean_colour_difference(back.first, qel_host::downscale(moving_square(0, 128, 96), 32, 24)), 6.0);
}

TEST_F(MediaWriters, AnAnimationWithoutFramesWritesNoFile) {
    // The writer is a temporary, so both finish() and the destructor have run by the time the path
    // is checked, and neither may create the file.
    animation_writer(file("none.webp"), 64, 48, 25.0).finish();
    EXPECT_FALSE(fs::exists(file("none.webp")));
}

TEST_F(MediaWriters, AnAnimationThatCannotBeWrittenIsOneLine) {
    const std::string png = file("a.png"), absent = file("no_such_folder/a.webp");
    expect_refused_without_a_file(png, "ending in .webp", [&] { animation_writer(png, 64, 48, 25); });
    expect_refused_without_a_file(absent, "No such file or directory", [&] { animation_writer(absent, 64, 48, 25); });
    // A negative rate is refused like the zero rate in the video test, with the file named in the
    // message and nothing left on disk.
    expect_refused_without_a_file(file("still.webp"), "frame rate", [&] { animation_writer(file("still.webp"), 64, 48, -1); });
}

}  // namespace
