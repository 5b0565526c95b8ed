// Frames written off the frame loop: every frame submitted reaches the disk
// with the bytes the synchronous writer gives, none is seen half-written,
// and a failed frame is reported, keeping the frames before it.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "render/frame_writer.h"
#include "render/render_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using qel_host::frame_writer;
using qel_host::rgba_image;

rgba_image frame_number_image(int n) {
    rgba_image img(24, 16);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t(i * 31 + n * 17);
    return img;
}

std::string name_of(int n) { return "frame_" + std::to_string(1000 + n) + ".png"; }

TEST(FrameWriter, EveryFrameReachesTheDiskAsTheSynchronousWriterWritesIt) {
    const scratch_dir scratch;
    const fs::path& dir = scratch.path;
    constexpr int frames = 40;
    {
        frame_writer writer(3, 2);  // more frames than the queue holds: submit waits
        for (int n = 0; n < frames; ++n) writer.submit((dir / name_of(n)).string(), frame_number_image(n));
        writer.finish();
        EXPECT_EQ(writer.written(), uint64_t(frames));
    }
    for (int n = 0; n < frames; ++n) {
        const fs::path expected = dir / ("sync_" + name_of(n));
        qel_host::write_png(expected.string(), frame_number_image(n));
        EXPECT_EQ(file_bytes(dir / name_of(n)), file_bytes(expected)) << n;
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
}

TEST(FrameWriter, TheDestructorWritesWhatWasSubmitted) {
    const scratch_dir scratch;
    const fs::path& dir = scratch.path;
    {
        frame_writer writer(2, 8);
        for (int n = 0; n < 8; ++n) writer.submit((dir / name_of(n)).string(), frame_number_image(n));
    }  // no finish(): a run that stops on an error still has its frames
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(fs::exists(dir / name_of(n))) << n;
}

// A failure is thrown by the next submit() or by finish(), whichever comes
// first: on a loaded machine a worker may fail frame 1 before frame 2 is
// handed over. The frames after it are not written, so the folder holds a
// complete prefix of the run and written() counts it.
TEST(FrameWriter, AFailedFrameIsReportedAndNoLaterFrameIsWritten) {
    const scratch_dir scratch;
    const fs::path& dir = scratch.path;
    frame_writer writer(2, 4);
    std::string failure;
    auto hand_over = [&](const fs::path& path, rgba_image image) {
        try {
            writer.submit(path.string(), std::move(image));
        } catch (const qel_host::write_error& e) {
            if (failure.empty()) failure = e.what();
        }
    };
    hand_over(dir / name_of(0), frame_number_image(0));
    hand_over(dir / "no_such_folder" / name_of(1), frame_number_image(1));
    hand_over(dir / name_of(2), rgba_image());  // empty: cannot be encoded
    hand_over(dir / name_of(3), frame_number_image(3));
    try {
        writer.finish();
        if (failure.empty()) ADD_FAILURE() << "neither submit() nor finish() reported the failed frame";
    } catch (const qel_host::write_error& e) {
        if (failure.empty()) failure = e.what();
    }
    EXPECT_NE(failure.find("no_such_folder/" + name_of(1)), std::string::npos) << failure;
    EXPECT_NE(failure.find("does not exist"), std::string::npos) << failure;
    EXPECT_TRUE(fs::exists(dir / name_of(0)));
    EXPECT_FALSE(fs::exists(dir / name_of(3)));
    EXPECT_EQ(writer.written(), 1u);
    EXPECT_THROW(writer.submit((dir / name_of(4)).string(), frame_number_image(4)), qel_host::write_error);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
}

}  // namespace
