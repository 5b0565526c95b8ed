// Runs with --video and --animation, through the program as a user runs it,
// the files read back with the libraries that wrote them: every frame of
// the run at its size and rate, the first one close to the PNG of the same
// frame; a run stopped by a signal or a module that throws, or killed
// outright, leaves a file that plays; a video that cannot be written
// mid-run stops the run with status 4; names, folders and settings a video
// cannot have are refused before the run; the output folder's manifest
// lists a video written into it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_program.h"
#include "media_reading.h"
#include "render/image.h"
#include "run/run_outputs.h"
#include "run/run_status.h"

namespace {

namespace fs = std::filesystem;
using media_test::mean_colour_difference;
using run_test::appears_within_30_seconds;
using run_test::exit_status_of;
using run_test::file_bytes;
using run_test::lines_in;
using run_test::program_output;
using run_test::start_program;

// The metaballs, tinted, over the disc: every frame differs from the one
// before (so that no frame of an animation is merged into the one before),
// in colours and soft edges as a run draws them.
constexpr const char* moving_graph = R"({
  "modules": [
    {"name": "blobs", "library": "mesh.generators.blobs", "module": 0, "color": [0.45, 0.7, 1.0, 1.0]},
    {"name": "disc", "library": "mesh.generators.shapes", "module": 3, "color": [0.95, 0.75, 0.35, 1.0]}
  ],
  "run": {"frames": 6, "rate": 10, "contact_sheet": 0, "background": [0.1, 0.1, 0.15]}
})";

class MediaRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(QEL_BINARY_DIR) / "tests" / "run" / "run_out" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        graph_ = (dir_ / "moving.json").string();
        std::ofstream(graph_) << moving_graph;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::string graph_;
};

// Each kind of file, from the same six frames: the frame count, the size
// (an animation scaled down to 256 pixels wide), the rate and the first
// frame against frame_0000.png. The tolerance is the lossy coding's: at
// these small sizes the edges and 4:2:0 colour make a mean error of about
// 4 levels in 255 (1 for the scaled-down animation); a frame of another
// picture is off by tens.
struct written_case {
    const char* name;
    const char* option;
    const char* file;
    const char* size;  // the run's
    int width, height;  // the file's
    const char* codec;  // "" for an animation
    double tolerance;
};

class WrittenMedia : public MediaRun, public ::testing::WithParamInterface<written_case> {};

TEST_P(WrittenMedia, HoldsEveryFrameAtTheRunsSizeAndRate) {
    const written_case& c = GetParam();
    const std::string frames = path("frames"), file = path(c.file);
    const auto [status, printed] = program_output("run " + graph_ + " --out " + frames + " --size " + c.size + " " +
                                                  c.option + " " + file);
    ASSERT_EQ(status, qel_host::run_ok) << printed;
    const qel_host::rgba_image png = qel_host::read_png(frames + "/frame_0000.png");
    if (*c.codec) {
        const media_test::video_contents video = media_test::read_video(file);
        EXPECT_EQ(video.frames, 6);
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_NEAR(video.frames_per_second, 10.0, 1e-6);
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_LT(mean_colour_difference(video.first, png), c.tolerance);
        EXPECT_NE(printed.find("video: " + file + " (6 frames of " + c.size + " at 10 frames per second"),
                  std::string::npos)
            << printed;
    } else {
        const media_test::animation_contents animation = media_test::read_animation(file);
        // Frames that differ by less than the lossy coding keeps are one
        // frame, lasting as long as they do: the last frame's end is the
        // run's length, and each end a whole frame's.
        ASSERT_FALSE(animation.end_timestamps_ms.empty());
        EXPECT_EQ(animation.end_timestamps_ms.back(), 600);
        for (int end : animation.end_timestamps_ms) EXPECT_EQ(end % 100, 0) << end;
        EXPECT_EQ(animation.width, c.width);
        EXPECT_EQ(animation.height, c.height);
        EXPECT_EQ(animation.loop_count, 0);
        EXPECT_LT(mean_colour_difference(animation.first, qel_host::downscale(png, c.width, c.height)), c.tolerance);
        EXPECT_NE(printed.find("animation: " + file + " (6 frames of " + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + " at 10 frames per second"),
                  std::string::npos)
            << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WrittenMedia,
    ::testing::Values(written_case{"H264InMp4", "--video", "run.mp4", "64x48", 64, 48, "h264", 6.0},
                      written_case{"Vp9InWebm", "--video", "run.webm", "64x48", 64, 48, "vp9", 6.0},
                      written_case{"AnimationAtItsSize", "--animation", "run.webp", "64x48", 64, 48, "", 6.0},
                      written_case{"AnimationScaledDown", "--animation", "run.webp", "400x200", 256, 128, "", 2.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame files of `frames` (frame_NNNNN.png).
int frame_files_in(const fs::path& frames) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(frames))
        if (entry.path().filename().string().rfind("frame_", 0) == 0) ++n;
    return n;
}

// A run stopped early closes its video and animation as it keeps its
// frames: each holds every frame drawn, said in the one line of the stop.
struct stopped_case {
    const char* name;
    int signal;  // 0: a module throws at frame 4
    int status;
};

class StoppedRun : public MediaRun, public ::testing::WithParamInterface<stopped_case> {};

TEST_P(StoppedRun, LeavesAVideoAndAnAnimationOfEveryFrameDrawn) {
    const stopped_case& c = GetParam();
    const fs::path frames = dir_ / "frames", said = dir_ / "stderr.txt";
    const std::string video = path("run.mp4"), animation = path("run.webp");
    std::vector<std::string> arguments = {"--rate", "10", "--out", frames.string(), "--video", video,
                                          "--animation", animation};
    if (c.signal) {
        arguments.insert(arguments.begin(), {"run", run_test::long_graph(dir_, 64).string()});
    } else {  // the fountain's particles move, and the fixture's module throws on frame 4
        std::ofstream(path("faulty.json")) << R"({"modules": [
              {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
              {"name": "f", "library": "faulty_modules", "module": 5, "inputs": {"fail_at_frame": 4}}],
            "run": {"frames": 10, "width": 64, "height": 64}})";
        arguments.insert(arguments.begin(), {"run", path("faulty.json"), "--plugins", RUN_FIXTURE_PLUGIN_DIR});
    }
    const pid_t child = start_program(arguments, said);
    ASSERT_GT(child, 0);
    if (c.signal) {
        appears_within_30_seconds(frames / "frame_00005.png");
        kill(child, c.signal);
    }
    EXPECT_EQ(exit_status_of(child), c.status);
    const int drawn = frame_files_in(frames);
    if (!c.signal) {
        EXPECT_EQ(drawn, 4);
    }
    EXPECT_EQ(media_test::read_video(video).frames, drawn);
    // Frames alike are one frame of an animation, lasting as long as they
    // do: its end tells the frames it holds.
    const media_test::animation_contents contents = media_test::read_animation(animation);
    ASSERT_GT(contents.end_timestamps_ms.size(), 1u) << "a still image";
    EXPECT_EQ(contents.end_timestamps_ms.back(), drawn * 100);
    const std::string printed = file_bytes(said);
    const std::string drawn_text = std::to_string(drawn) + " frames";
    // Before the line of the stop, a module's failure has its own, after the
    // note that the host draws the fountain's particles as squares.
    EXPECT_EQ(lines_in(printed), c.signal ? 1u : 3u) << printed;
    EXPECT_NE(printed.find("; " + drawn_text + " kept in " + frames.string() + ", " + drawn_text + " in " + video +
                           ", " + drawn_text + " in " + animation + "\n"),
              std::string::npos)
        << printed;
}

INSTANTIATE_TEST_SUITE_P(Ways, StoppedRun,
                         ::testing::Values(stopped_case{"CtrlC", SIGINT, qel_host::run_interrupted},
                                           stopped_case{"Sigterm", SIGTERM, qel_host::run_terminated},
                                           stopped_case{"AModuleThrows", 0, qel_host::run_module_failed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed outright, nothing of the program runs after the signal: what is in
// the file then is what it had written as the run went, piece by piece (a
// fragment of an MP4, a cluster of a WebM, at least one a second). It opens
// and plays those frames, never more than were drawn.
class KilledRun : public MediaRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledRun, LeavesAVideoThatPlaysUpToItsLastWholePiece) {
    const fs::path frames = dir_ / "frames";
    const std::string video = path(std::string("run") + GetParam());
    const pid_t child = start_program({"run", run_test::long_graph(dir_, 64).string(), "--rate", "10", "--out",
                                       frames.string(), "--video", video},
                                      "/dev/null");
    ASSERT_GT(child, 0);
    appears_within_30_seconds(frames / "frame_00060.png");
    kill(child, SIGKILL);
    EXPECT_EQ(exit_status_of(child), -1);
    const media_test::video_contents contents = media_test::read_video(video);
    EXPECT_GE(contents.frames, 10) << "not even the first second";
    EXPECT_LE(contents.frames, frame_files_in(frames));
    EXPECT_EQ(contents.width, 64);
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledRun, ::testing::Values(".mp4", ".webm"),
                         [](const auto& info) {
                             std::string name = info.param + 1;  // "Mp4"
                             name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

// A video that cannot be written as the run goes (here: past a file-size
// limit) stops the run like a frame that cannot: status 4, one line naming
// the video, and the frames before it kept, in PNG files and in a video
// that still opens.
TEST_F(MediaRun, AVideoThatCannotBeWrittenStopsTheRunWithStatus4) {
    const fs::path frames = dir_ / "frames", said = dir_ / "stderr.txt";
    const std::string video = path("run.mkv");
    // The limit is well past a frame file and the folder's manifest, and
    // reached by the video after a few seconds of frames.
    const pid_t child = start_program({"run", run_test::long_graph(dir_, 256).string(), "--frames", "5000", "--rate",
                                       "10", "--out", frames.string(), "--video", video},
                                      said, true, 200 * 1024);
    ASSERT_GT(child, 0);
    EXPECT_EQ(exit_status_of(child), qel_host::run_write_failed);
    const std::string printed = file_bytes(said);
    EXPECT_EQ(lines_in(printed), 1u) << printed;
    EXPECT_EQ(printed.rfind("qel-host: cannot write video " + video + ": ", 0), 0u) << printed;
    EXPECT_NE(printed.find("File too large"), std::string::npos) << printed;
    EXPECT_GE(media_test::read_video(video).frames, 10);
    EXPECT_FALSE(fs::exists(frames / qel_host::lock_file_name));
}

// What a video or an animation cannot be is refused before anything runs:
// one line naming the option and the cause, then the count, status 2, no
// output folder and no file.
struct refused_case {
    const char* name;
    const char* arguments;  // after the graph file; @ stands for the test's folder, here and in `cause`
    const char* cause;
};

class RefusedMedia : public MediaRun, public ::testing::WithParamInterface<refused_case> {};

TEST_P(RefusedMedia, BeforeTheRunInOneLineWithStatus2) {
    std::ofstream(path("plain_file")) << "not a folder";
    fs::create_directories(dir_ / "a_folder.mp4");
    const auto in_folder = [&](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_.string());
        return text;
    };
    const std::string arguments = in_folder(GetParam().arguments);
    const auto [status, printed] = program_output("run " + graph_ + " --out " + path("frames") + " " + arguments);
    EXPECT_EQ(status, qel_host::run_invalid) << printed;
    EXPECT_EQ(lines_in(printed), 2u) << printed;
    EXPECT_EQ(printed.rfind("qel-host: " + graph_ + ": ", 0), 0u) << printed;
    EXPECT_NE(printed.find(in_folder(GetParam().cause)), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nqel-host: 1 problem; nothing was run or written\n"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(dir_ / "frames"));
    for (const char* name : {"run.gif", "run.mp4", "run.webm", "run.webp"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Problems, RefusedMedia,
    ::testing::Values(
        refused_case{"UnknownExtension", "--video @/run.gif",
                     "--video: cannot write video @/run.gif: unknown video extension '.gif' (use .mp4, .mov, .mkv or "
                     ".webm)"},
        refused_case{"NoExtension", "--video @/run", "unknown video extension '' (use .mp4, .mov, .mkv or .webm)"},
        refused_case{"AnimationNotWebp", "--animation @/run.gif", "give a name ending in .webp"},
        refused_case{"FolderUnderAFile", "--video @/plain_file/run.mp4", "plain_file is a file"},
        refused_case{"AFolder", "--video @/a_folder.mp4", "a_folder.mp4' is a folder: give a file name"},
        refused_case{"WithTheWindow", "--video @/run.mp4 --window", "--video needs a run without --window"},
        refused_case{"RatePastWhatAVideoTakes", "--video @/run.webm --rate 5000",
                     "the frame rate must be above 0 and at most 1000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A video written into the output folder is listed in its manifest: the
// next run there removes it when it writes none (as it removes frames it
// does not write), and an animation elsewhere is not the folder's business.
TEST_F(MediaRun, AVideoInTheOutputFolderIsListedAndGoesWithTheNextRun) {
    const fs::path frames = dir_ / "frames";
    const std::string run = "run " + graph_ + " --out " + frames.string() + " --frames 2 --size 32x32";
    const std::string inside = (frames / "run.mp4").string(), outside = path("elsewhere.webp");
    ASSERT_EQ(program_output(run + " --video " + inside + " --animation " + outside).first, qel_host::run_ok);
    const std::string manifest = file_bytes(frames / qel_host::manifest_file_name);
    EXPECT_NE(manifest.find("\nrun.mp4\n"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("elsewhere.webp"), std::string::npos) << manifest;
    ASSERT_EQ(program_output(run).first, qel_host::run_ok);
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
