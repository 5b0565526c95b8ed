// Options that change what a run draws or writes, checked for their effect
// and not only for being read: each valid value is taken and shows in the
// output, each invalid one is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/image.h"
#include "run/graph_runner.h"
#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;
using run_test::graph_run;
using settings = std::vector<std::pair<std::string, std::string>>;

// The disc seen from a little above, small and quick.
constexpr const char* disc_graph = R"({
  "modules": [{"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"}],
  "run": {"frames": 1, "width": 48, "height": 48, "background": [0, 0, 0], "contact_sheet": 0}
})";

// The metaballs move every frame, so each frame's mesh is another.
constexpr const char* blobs_graph = R"({
  "modules": [{"name": "blobs", "library": "mesh.generators.blobs", "module": 0}],
  "run": {"frames": 3, "width": 16, "height": 16, "contact_sheet": 0}
})";

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OptionEffect : public graph_run {
protected:
    // Runs export blobs.mesh when `exporting_`, at `export_frame_` if given.
    void options_hook(qel_host::graph_options& options) override {
        if (!exporting_) return;
        options.export_mesh = "blobs.mesh";
        if (!export_frame_.empty()) options.export_frame = export_frame_;
    }
    bool exporting_ = false;
    std::string export_frame_;

    // The bytes of the one frame a run of the disc with `extra` draws.
    std::string disc_frame(const settings& extra) {
        fs::remove_all(dir_);
        EXPECT_EQ(run(disc_graph, dir_, extra), qel_host::run_ok) << err_.str();
        return file_bytes(dir_ / "frame_0000.png");
    }
};

// Each camera option, at a valid value other than its default, moves the
// view: the frame differs from the default one.
TEST_F(OptionEffect, EveryCameraOptionChangesTheFrame) {
    const std::string plain = disc_frame({});
    ASSERT_FALSE(plain.empty());
    const settings changes[] = {{{"--target", "0.5,0,0"}}, {{"--target", "0,0.25,-0.5"}}, {{"--distance", "6"}},
                                {{"--azimuth", "75"}},     {{"--elevation", "60"}},        {{"--fov", "30"}}};
    for (const settings& s : changes) {
        SCOPED_TRACE(s.front().first + " " + s.front().second);
        const std::string moved = disc_frame(s);
        EXPECT_FALSE(moved.empty()) << err_.str();
        EXPECT_NE(moved, plain);
    }
}

// --export-frame N writes the mesh of frame N, for every frame of the run:
// the first and last differ, and the last is what a run without the option
// exports.
TEST_F(OptionEffect, ExportFrameTakesEveryFrameOfTheRun) {
    auto exported = [&](const std::string& frame) {
        fs::remove_all(dir_);
        exporting_ = true;
        export_frame_ = frame;
        EXPECT_EQ(run(blobs_graph, dir_), qel_host::run_ok) << err_.str();
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().extension() == ".obj") files.push_back(entry.path().filename().string());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::pair<std::string, std::string>() : std::make_pair(files[0], file_bytes(dir_ / files[0]));
    };
    const auto first = exported("0");
    const auto middle = exported("1");
    const auto last = exported("2");
    const auto by_default = exported("");
    EXPECT_EQ(first.first, "blobs.mesh.frame_0000.obj");
    EXPECT_EQ(middle.first, "blobs.mesh.frame_0001.obj");
    EXPECT_EQ(last.first, "blobs.mesh.frame_0002.obj");
    EXPECT_NE(first.second, last.second);
    EXPECT_NE(middle.second, last.second);
    EXPECT_EQ(by_default, last);
}

// Values that cannot be a frame rate are refused, nothing written.
TEST_F(OptionEffect, ARateThatIsNoRateIsRefused) {
    for (const char* rate : {"-5", "0", "nan", "-inf"}) {
        SCOPED_TRACE(rate);
        fs::remove_all(dir_);
        EXPECT_EQ(run(disc_graph, dir_, {{"--rate", rate}}), qel_host::run_invalid);
        EXPECT_NE(err_.str().find("--rate"), std::string::npos) << err_.str();
        EXPECT_FALSE(fs::exists(dir_));
    }
}

}  // namespace
