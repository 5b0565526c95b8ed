// Runs at several samples per pixel ("samples" in "run", --samples): the
// frames' edges are smoothed and their flat areas keep their bytes, in the
// frame and in a render texture, the same settings giving the same bytes; a
// count above what the driver offers is refused before anything runs, and
// one it lacks is rounded up with a note.
#include "pixel_fixture.h"  // gtest and GLEW first

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "render/gl_context.h"
#include "render/image.h"
#include "render/multisample_framebuffer.h"
#include "run/run_status.h"
#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;
using options_given = std::vector<std::pair<std::string, std::string>>;

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The disc seen from above, a ring, in one small frame; `extra` goes into "run".
std::string ring_graph(const std::string& extra = "") {
    return R"({"modules": [{"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"}],
      "run": {"frames": 1, "width": 64, "height": 64, "background": [0, 0, 0], "contact_sheet": 0, )" +
           extra + R"("camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}})";
}

// One sprite larger than the frame, so that its own edges are out of sight,
// carrying a render texture of the ring: every edge in the frame is one the
// texture holds. The emitter bears its particle in the second frame (a frame
// delta of 2.5 s, as its birth times need).
const std::string texture_graph = R"({"modules": [
    {"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"},
    {"name": "spray", "library": "particlesystems.generators.fountain", "module": 0,
     "inputs": {"num_particles": 1, "speed_x": 0, "speed_y": 0, "speed_z": 0, "color": [1, 1, 1, 1],
                "particle_size_base": 4, "particle_size_random_weight": 0,
                "particle_lifetime_base": 1e6, "particle_lifetime_random_weight": 0}},
    {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
     "inputs": {"texture": {"render": {"size": [64, 64], "draw": ["disc"], "clear": [0, 0, 0, 1],
       "camera": {"target": [0, 0, 0], "distance": 3, "azimuth": 0, "elevation": 90, "fov": 45}}}}}],
  "connections": [{"from": "spray.particlesystem", "to": "sprites.particlesystem"}],
  "run": {"frames": 2, "frame_delta": 2.5, "width": 64, "height": 64, "background": [0, 0, 0],
          "blend": "additive", "contact_sheet": 0,
          "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}})";

// GL_MAX_SAMPLES of this machine's driver.
int most_samples() {
    qel_host::offscreen_gl_context probe(8, 8);
    return qel_host::max_framebuffer_samples();
}

class RunSamples : public run_test::graph_run {
protected:
    // Runs `graph` into the folder `name` and returns its frame `frame`.
    qel_host::rgba_image frame_of(const std::string& graph, const std::string& name, options_given options,
                                  const std::string& frame) {
        const fs::path out = dir_ / name;
        EXPECT_EQ(run(graph, out, std::move(options)), qel_host::run_ok) << name << ": " << err_.str();
        return qel_host::read_png((out / frame).string());
    }
};

struct sampled_case {
    const char* name;
    std::string graph;           // drawn at one sample with --samples 1
    options_given at_four;       // what draws it at four: an option, or none when the file says so
    const char* frame;
};

TEST_F(RunSamples, FourSamplesChangeEdgesAndKeepFlatAreasInFramesAndRenderTextures) {
    if (most_samples() < 4) GTEST_SKIP() << "the OpenGL driver offers fewer than 4 samples";
    const sampled_case cases[] = {
        {"option", ring_graph(), {{"--samples", "4"}}, "frame_0000.png"},
        {"file", ring_graph(R"("samples": 4, )"), {}, "frame_0000.png"},
        {"render_texture", texture_graph, {{"--samples", "4"}}, "frame_0001.png"},
    };
    for (const sampled_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const qel_host::rgba_image one = frame_of(c.graph, name + "_1", {{"--samples", "1"}}, c.frame);
        const qel_host::rgba_image four = frame_of(c.graph, name + "_4", c.at_four, c.frame);
        ASSERT_EQ(four.width, 64);
        const pixel_test::sampling_difference d = pixel_test::sampling_difference_of(one, four);
        EXPECT_GT(d.at_edges, 40) << "both edges of the ring, all round";
        EXPECT_EQ(d.in_flat_areas, 0) << "the background and the ring's inside are as at one sample";
        frame_of(c.graph, name + "_4_again", c.at_four, c.frame);
        EXPECT_EQ(file_bytes(dir_ / (name + "_4") / c.frame), file_bytes(dir_ / (name + "_4_again") / c.frame))
            << "the same settings give the same bytes";
    }
}

struct refused_case {
    const char* name;
    bool in_file;  // the count in "run", else --samples
    bool window;
    const char* where;
};

class RunSamplesRefused : public run_test::graph_run, public ::testing::WithParamInterface<refused_case> {
protected:
    void options_hook(qel_host::graph_options& options) override { options.window = GetParam().window; }
};

TEST_P(RunSamplesRefused, AboveWhatTheDriverOffersIsOneLineWithStatus2AndNothingMade) {
    const refused_case& c = GetParam();
    const int most = most_samples();
    if (most >= qel_host::max_samples) GTEST_SKIP() << "the driver offers every count the setting takes";
    const std::string asked = std::to_string(most + 1);
    const fs::path out = dir_ / "never_made";
    const int status = c.in_file ? run(ring_graph(R"("samples": )" + asked + ", "), out)
                                 : run(ring_graph(), out, {{"--samples", asked}});
    EXPECT_EQ(status, qel_host::run_invalid);
    EXPECT_EQ(err_.str(), "qel-host: test graph: " + std::string(c.where) + ": " + asked +
                              " samples asked for, but this OpenGL driver offers at most " + std::to_string(most) +
                              ": ask for " + std::to_string(most) + " or fewer; nothing was run or written\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(out_.str(), "");
}

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Where, RunSamplesRefused,
                         ::testing::Values(refused_case{"Option", false, false, "--samples"},
                                           refused_case{"File", true, false, "run.samples"},
                                           refused_case{"Window", false, true, "--samples"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drivers offer some counts (llvmpipe 1 and 4 only) and round the others up.
TEST_F(RunSamples, ACountTheDriverLacksIsRoundedUpWithANote) {
    if (most_samples() < 4) GTEST_SKIP() << "the OpenGL driver offers fewer than 4 samples";
    const qel_host::rgba_image three = frame_of(ring_graph(), "three", {{"--samples", "3"}}, "frame_0000.png");
    const std::string note = "qel-host: the OpenGL driver draws ";
    const size_t at = err_.str().find(note);
    if (at == std::string::npos) GTEST_SKIP() << "the driver offers 3 samples";
    const std::string said = err_.str().substr(at);
    const std::string taken = said.substr(note.size(), said.find(' ', note.size()) - note.size());
    EXPECT_EQ(said, note + taken + " samples per pixel for the 3 asked for\n");
    EXPECT_GT(std::stoi(taken), 3);
    const qel_host::rgba_image as_taken = frame_of(ring_graph(), "taken", {{"--samples", taken}}, "frame_0000.png");
    EXPECT_EQ(three.pixels, as_taken.pixels);
    EXPECT_EQ(err_.str().find(note), std::string::npos) << "no note for a count the driver has";
}

}  // namespace
