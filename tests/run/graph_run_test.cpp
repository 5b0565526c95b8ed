// Graphs run through the host end to end: frames on disk that show what the
// modules made, the same seed giving the same bytes, a failing module
// stopping the run with the earlier frames kept, exports and timings.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run/graph_command.h"
#include "run/graph_runner.h"
#include "run/run_outputs.h"
#include "render/image.h"
#include "pixel_fixture.h"
#include "host_program.h"
#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;
using run_test::appears_within_30_seconds;
using run_test::exit_status_of;
using run_test::file_bytes;
using run_test::graph_run;
using run_test::lines_in;
using run_test::long_graph;
using run_test::program;
using run_test::program_output;
using run_test::run_program;
using run_test::start_program;
using pixel_test::near_rgb;
using pixel_test::pixel_at;
using pixel_test::project_ground_point;

constexpr const char* disc_from_above = R"({
  "modules": [{"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"}],
  "run": {"frames": 2, "width": 256, "height": 256, "background": [0, 0, 0], "contact_sheet": 2,
          "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}
})";
using GraphRun = graph_run;


TEST_F(GraphRun, TheDiscSeenFromAboveIsARing) {
    ASSERT_EQ(run(disc_from_above, dir_), qel_host::run_ok) << err_.str();
    const qel_host::rgba_image frame = qel_host::read_png((dir_ / "frame_0001.png").string());
    ASSERT_EQ(frame.width, 256);
    for (int k = 0; k < 24; ++k) {
        const double a = 2.0 * M_PI * (k + 0.5) / 24.0;
        auto at = [&](double r) { return project_ground_point(r * std::cos(a), r * std::sin(a), 4.0, 45.0, 256); };
        EXPECT_TRUE(near_rgb(pixel_at(frame, at(1.075)), {255, 255, 255})) << "on the ring, angle " << k;
        EXPECT_TRUE(near_rgb(pixel_at(frame, at(0.90)), {0, 0, 0})) << "inside, angle " << k;
        EXPECT_TRUE(near_rgb(pixel_at(frame, at(1.30)), {0, 0, 0})) << "outside, angle " << k;
    }
    EXPECT_TRUE(fs::exists(dir_ / "frame_0000.png"));
    EXPECT_TRUE(fs::exists(dir_ / "contact_sheet.png"));
    EXPECT_NE(out_.str().find("wrote 2 frames of 256x256 to " + dir_.string()), std::string::npos) << out_.str();
}

// Paths in what a run says are whole however deep the folder (a build tree
// can be): the summary names the folder, the sheet line its file.
TEST_F(GraphRun, AFolderDeepInTheTreeIsNamedWholeInWhatTheRunSays) {
    const fs::path deep = dir_ / std::string(120, 'd') / std::string(120, 'e');
    ASSERT_EQ(run(disc_from_above, deep, {{"--frames", "2"}, {"--size", "16x16"}, {"--sheet", "2"}}), qel_host::run_ok)
        << err_.str();
    EXPECT_NE(out_.str().find("contact sheet: " + (deep / "contact_sheet.png").string() + " (frames 0, 1)\n"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("wrote 2 frames of 16x16 to " + deep.string() + "/ ("), std::string::npos) << out_.str();
}

// The disc has white vertex colours of its own; a "color" tints them. A
// colour with alpha below 1 makes the disc translucent: it is drawn in the
// translucent pass, blended over the background, not left out and not opaque.
TEST_F(GraphRun, AColorTintsTheDiscAndItsAlphaBlendsItOverTheBackground) {
    const struct {
        const char* name;
        const char* color;
        pixel_test::rgb on_ring;
        int tolerance;
    } cases[] = {
        {"tinted", "[1, 0.5, 0]", {255, 128, 0}, 2},
        {"translucent", "[1, 1, 1, 0.5]", {128, 128, 128}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = disc_from_above;
        const std::string module = "\"module\": \"mesh;particles;mesh_disc\"";
        text.replace(text.find(module), module.size(), module + ", \"color\": " + c.color);
        ASSERT_EQ(run(text, dir_ / c.name), qel_host::run_ok) << err_.str();
        const qel_host::rgba_image frame = qel_host::read_png((dir_ / c.name / "frame_0001.png").string());
        const auto on_ring = project_ground_point(1.075, 0.0, 4.0, 45.0, 256);
        EXPECT_TRUE(near_rgb(pixel_at(frame, on_ring), c.on_ring, c.tolerance));
    }
}

// Opaque meshes are drawn before translucent ones, whatever the file's
// order. Two copies of the disc cover the very same pixels at the very same
// depth (the same vertices drawn the same way, which GL keeps invariant
// across blending and depth-mask state); the translucent blue one comes
// first in the file. Drawn after the opaque red one, it passes the LEQUAL
// depth test and is blended over the red; drawn before, it would be covered
// by the red, since it writes no depth to hold the red back.
TEST_F(GraphRun, TranslucentMeshesAreBlendedOverOpaqueOnesWhateverTheFileOrder) {
    constexpr const char* discs = R"({
      "modules": [
        {"name": "glass", "library": "mesh.generators.shapes", "module": 3, "color": [0, 0, 1, 0.5]},
        {"name": "paint", "library": "mesh.generators.shapes", "module": 3, "color": [1, 0, 0]}],
      "run": {"frames": 1, "width": 128, "height": 128, "background": [0, 0, 0], "contact_sheet": 0,
              "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}
    })";
    ASSERT_EQ(run(discs, dir_), qel_host::run_ok) << err_.str();
    const qel_host::rgba_image frame = qel_host::read_png((dir_ / "frame_0000.png").string());
    for (const double x : {1.075, -1.075}) {
        const auto on_ring = project_ground_point(x, 0.0, 4.0, 45.0, 128);
        EXPECT_TRUE(near_rgb(pixel_at(frame, on_ring), {128, 0, 128}, 3)) << "on the ring at x = " << x;
    }
    EXPECT_TRUE(near_rgb(pixel_at(frame, project_ground_point(0.0, 0.0, 4.0, 45.0, 128)), {0, 0, 0}));
}

TEST_F(GraphRun, OptionsOverrideTheRunSettingsOfTheFile) {
    ASSERT_EQ(run(disc_from_above, dir_, {{"--size", "64x48"}, {"--frames", "1"}, {"--sheet", "0"}}), qel_host::run_ok)
        << err_.str();
    const qel_host::rgba_image frame = qel_host::read_png((dir_ / "frame_0000.png").string());
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    EXPECT_FALSE(fs::exists(dir_ / "frame_0001.png"));
    EXPECT_FALSE(fs::exists(dir_ / "contact_sheet.png"));
}

// A shorter run into the folder of a longer one removes the longer run's
// frames (the folder's manifest lists them) and leaves what it did not write.
TEST_F(GraphRun, AShorterRunRemovesTheFramesAnEarlierRunLeft) {
    ASSERT_EQ(run(disc_from_above, dir_, {{"--frames", "5"}, {"--size", "16x16"}}), qel_host::run_ok) << err_.str();
    std::ofstream(dir_ / "frame_0009.png") << "someone else's";
    std::ofstream(dir_ / "notes.txt") << "kept";
    ASSERT_EQ(run(disc_from_above, dir_, {{"--frames", "2"}, {"--size", "16x16"}}), qel_host::run_ok) << err_.str();
    EXPECT_TRUE(fs::exists(dir_ / "frame_0001.png"));
    for (const char* gone : {"frame_0002.png", "frame_0004.png"}) EXPECT_FALSE(fs::exists(dir_ / gone)) << gone;
    EXPECT_TRUE(fs::exists(dir_ / "frame_0009.png"));
    EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
    EXPECT_NE(err_.str().find("note: 1 older frame file in " + dir_.string() + " (frame_0009.png) not written by an "
                              "earlier run of qel-host: left as they are"),
              std::string::npos)
        << err_.str();
}

// Every module that draws random numbers, at 96x96.
constexpr const char* random_graph = R"({
  "modules": [
    {"name": "rays", "library": "mesh.generators.shapes", "module": 2},
    {"name": "points", "library": "mesh.generators.shapes", "module": 1},
    {"name": "blobs", "library": "mesh.generators.blobs", "module": 0},
    {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
     "inputs": {"particle_size_base": 0.2}},
    {"name": "noise", "library": "particlesystems.generators.fountain", "module": 2}
  ],
  "connections": [{"from": "emitter.particlesystem", "to": "noise.in_particlesystem"}],
  "run": {"frames": 4, "width": 96, "height": 96, "rate": 10, "contact_sheet": 0}
})";

TEST_F(GraphRun, TheSameSeedGivesTheSameBytesAndAnotherSeedDoesNot) {
    ASSERT_EQ(run(random_graph, dir_ / "a", {{"--seed", "7"}}), qel_host::run_ok) << err_.str();
    ASSERT_EQ(run(random_graph, dir_ / "b", {{"--seed", "7"}}), qel_host::run_ok) << err_.str();
    ASSERT_EQ(run(random_graph, dir_ / "c", {{"--seed", "8"}}), qel_host::run_ok) << err_.str();
    for (int f = 0; f < 4; ++f) {
        const std::string name = "frame_000" + std::to_string(f) + ".png";
        EXPECT_EQ(file_bytes(dir_ / "a" / name), file_bytes(dir_ / "b" / name)) << name;
    }
    EXPECT_NE(file_bytes(dir_ / "a" / "frame_0003.png"), file_bytes(dir_ / "c" / "frame_0003.png"));
    EXPECT_FALSE(fs::exists(dir_ / "a" / "contact_sheet.png"));  // "contact_sheet": 0
}

// One white particle of edge 1 at the origin that stays there, seen from
// above; `renderer` adds the sprite renderer with the soft dot. The first
// frame parks the particle, the second's long step (2.5 s, past the parked
// lifetime of at most 2 s) gives it its birth.
std::string lone_particle_graph(bool renderer) {
    std::string modules = R"({"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
       "inputs": {"num_particles": 1, "speed_x": 0, "speed_y": 0, "speed_z": 0, "particle_size_base": 1,
                  "particle_size_random_weight": 0, "particle_lifetime_base": 100,
                  "particle_lifetime_random_weight": 0, "color": [1, 1, 1, 1]}})";
    std::string connections;
    if (renderer) {
        modules += R"(, {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
                         "inputs": {"texture": {"sprite": "soft_dot"}}})";
        connections = R"({"from": "emitter.particlesystem", "to": "sprites.particlesystem"})";
    }
    return R"({"modules": [)" + modules + R"(], "connections": [)" + connections + R"(],
      "run": {"frames": 2, "frame_delta": 2.5, "width": 256, "height": 256, "background": [0, 0, 0], "contact_sheet": 0,
              "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}})";
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Through the renderer the particle is a soft round dot: bright in the
// middle, half as bright half way out (alpha (1 - r^2)^2 = 0.5625 at r = 1/2),
// dark in the corners of its square. The host's own square fills the corners.
TEST_F(GraphRun, AParticleReachingTheSpriteRendererIsASoftDotNotTheHostsSquare) {
    auto at = [](double x, double z) { return project_ground_point(x, z, 4.0, 45.0, 256); };
    const double corners[4][2] = {{0.42, 0.42}, {-0.42, 0.42}, {0.42, -0.42}, {-0.42, -0.42}};

    ASSERT_EQ(run(lone_particle_graph(true), dir_ / "sprite"), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str().find("plain squares"), std::string::npos) << err_.str();
    const qel_host::rgba_image sprite = qel_host::read_png((dir_ / "sprite" / "frame_0001.png").string());
    EXPECT_GE(pixel_at(sprite, at(0, 0)).r, 245);
    for (const double* c : corners) EXPECT_TRUE(near_rgb(pixel_at(sprite, at(c[0], c[1])), {0, 0, 0})) << c[0] << ", " << c[1];
    for (const auto& half_way : {at(0.25, 0), at(-0.25, 0), at(0, 0.25), at(0, -0.25)})
        EXPECT_TRUE(near_rgb(pixel_at(sprite, half_way), {143, 143, 143}, 12));

    ASSERT_EQ(run(lone_particle_graph(false), dir_ / "square"), qel_host::run_ok) << err_.str();
    const qel_host::rgba_image square = qel_host::read_png((dir_ / "square" / "frame_0001.png").string());
    for (const double* c : corners) EXPECT_GE(pixel_at(square, at(c[0], c[1])).r, 200) << c[0] << ", " << c[1];
}

TEST_F(GraphRun, ParticleOutputsThatReachNoRendererAreSaidOnce) {
    const std::string text = R"({"modules": [
        {"name": "a", "library": "particlesystems.generators.fountain", "module": 0},
        {"name": "b", "library": "particlesystems.generators.fountain", "module": 0}],
      "run": {"frames": 3, "width": 32, "height": 32, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    EXPECT_EQ(occurrences(err_.str(), "\n"), 1u) << err_.str();
    EXPECT_NE(err_.str().find("qel-host: no renderer draws 'a.particlesystem', 'b.particlesystem'; the host draws "
                              "their particles as plain squares"),
              std::string::npos)
        << err_.str();
}

TEST_F(GraphRun, TheFountainExampleDrawsThroughTheSpriteRenderer) {
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/examples/fountain.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(run(text, dir_, {{"--frames", "2"}, {"--size", "64x64"}}), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str().find("plain squares"), std::string::npos) << err_.str();
    EXPECT_NE(out_.str().find("sprites (renderers;particlesystems;sprites): render_out = 0"), std::string::npos)
        << out_.str();
}

std::string faulty_plugins() { return RUN_FIXTURE_PLUGIN_DIR; }

struct failure_case {
    const char* name;
    int module_index;
    const char* operation;
    const char* reason;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class ModuleFailure : public graph_run, public ::testing::WithParamInterface<failure_case> {};

TEST_P(ModuleFailure, StopsTheRunWithStatus3AndKeepsTheEarlierFrames) {
    const failure_case& c = GetParam();
    const std::string text = std::string(R"({"modules": [{"name": "faulty", "library": "faulty_modules", "module": )") +
                             std::to_string(c.module_index) +
                             R"(, "inputs": {"fail_at_frame": 3}}], "run": {"frames": 10, "width": 32, "height": 32}})";
    EXPECT_EQ(run(text, dir_, {}, faulty_plugins()), qel_host::run_module_failed);
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(fs::exists(dir_ / ("frame_000" + std::to_string(f) + ".png"))) << f;
    EXPECT_FALSE(fs::exists(dir_ / "frame_0003.png"));
    EXPECT_TRUE(fs::exists(dir_ / "contact_sheet.png"));  // of the frames that were made
    const std::string expected = std::string("qel-host: module \"faulty\" (test;faulty;") +
                                 (c.module_index == 5 ? "square_then_throw" : "render_then_throw") + ") failed in " +
                                 c.operation + " at frame 3: " + c.reason;
    EXPECT_NE(err_.str().find(expected), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("run stopped; 3 frames kept in " + dir_.string()), std::string::npos) << err_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Faulty, ModuleFailure,
    ::testing::Values(failure_case{"in_compute", 5, "compute", "deliberate failure at frame 3"},
                      failure_case{"in_render_output", 6, "render_output", "deliberate failure while drawing frame 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The GL context comes before any module: the module below refuses to be
// declared unless a context was current while it was created and is while it
// declares, both when the graph is checked and when it is built.
TEST_F(GraphRun, EveryModuleIsCreatedAndDeclaredWithTheGlContextCurrent) {
    const std::string text = R"({"modules": [{"name": "probe", "library": "faulty_modules", "module": 7}],
                                 "run": {"frames": 1, "width": 16, "height": 16, "contact_sheet": 0}})";
    EXPECT_EQ(run(text, dir_, {}, faulty_plugins()), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str(), "");
}

// A range in a spec text is the module's hint, not a limit: the value runs,
// and the user hears of it once.
TEST_F(GraphRun, AValueOutsideTheHintedRangeIsUsedWithOneWarning) {
    const char* text = R"({"modules": [
        {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
        {"name": "noise", "library": "particlesystems.generators.fountain", "module": 2, "inputs": {"strength": -1}}],
      "connections": [{"from": "emitter.particlesystem", "to": "noise.in_particlesystem"}],
      "run": {"frames": 3, "width": 16, "height": 16, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    const std::string warning =
        "warning: test graph: modules[1] \"noise\": inputs.strength: -1 is below 0, the lowest value the module "
        "offers; used as it is\n";
    const std::string printed = err_.str();
    ASSERT_NE(printed.find(warning), std::string::npos) << printed;
    EXPECT_EQ(printed.find(warning, printed.find(warning) + 1), std::string::npos) << "warned more than once";
    EXPECT_TRUE(fs::exists(dir_ / "frame_0002.png"));
}

// An input that its library's reference says the module never reads, set
// in the file: one warning each, the run goes on; inputs that are read, and
// the same inputs left unset, say nothing.
TEST_F(GraphRun, SettingAnInputTheModuleNeverReadsGivesOneWarning) {
    const char* text = R"({"modules": [
        {"name": "needle", "library": "mesh.generators.shapes", "module": 0, "inputs": {"num_points": 9, "size": 2}},
        {"name": "plain", "library": "mesh.generators.shapes", "module": 0},
        {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0, "inputs": {"alpha": 0.5}}],
      "run": {"frames": 1, "width": 16, "height": 16, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str(),
              "qel-host: warning: test graph: modules[0] \"needle\": inputs.num_points: set, but the module never reads "
              "it (\"Declared but never read: the needle always has five points.\")\n"
              "qel-host: warning: test graph: modules[2] \"sprites\": inputs.alpha: set, but the module never reads it "
              "(\"Declared but never read: it has no effect on drawing.\")\n");
}

class GraphExports : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override {
        o.export_mesh = mesh, o.export_particles = particles, o.format = format, o.export_dir = export_dir;
        o.export_frames = export_frames, o.weld = weld;
    }
    std::optional<std::string> mesh, particles, format, export_dir, export_frames;
    bool weld = false;
};

// A PLY mesh as written: each vertex line, and each face as the lines of its
// three vertices.
struct ply_mesh {
    std::vector<std::string> vertices;
    std::vector<std::string> faces;
    std::vector<std::array<double, 9>> face_corners;  // the positions of each face's three corners
};

// The first three numbers of a vertex line: its position.
std::array<double, 3> position_of(const std::string& vertex) {
    std::istringstream numbers(vertex);
    std::array<double, 3> p{};
    numbers >> p[0] >> p[1] >> p[2];
    return p;
}

ply_mesh read_ply_mesh(const fs::path& file) {
    std::ifstream in(file);
    ply_mesh mesh;
    size_t vertex_count = 0, face_count = 0;
    for (std::string line; std::getline(in, line) && line != "end_header";) {
        std::istringstream words(line);
        std::string element, what;
        size_t count = 0;
        if (words >> element >> what >> count && element == "element") (what == "vertex" ? vertex_count : face_count) = count;
    }
    std::string line;
    for (size_t i = 0; i < vertex_count && std::getline(in, line); ++i) mesh.vertices.push_back(line);
    for (size_t i = 0; i < face_count && std::getline(in, line); ++i) {
        std::istringstream corners(line);
        size_t n = 0, a = 0, b = 0, c = 0;
        corners >> n >> a >> b >> c;
        if (n != 3 || a >= vertex_count || b >= vertex_count || c >= vertex_count) {
            ADD_FAILURE() << file << ": face " << i << " is " << line;
            break;
        }
        mesh.faces.push_back(mesh.vertices[a] + " | " + mesh.vertices[b] + " | " + mesh.vertices[c]);
        std::array<double, 9> corners_at{};
        size_t k = 0;
        for (size_t v : {a, b, c})
            for (double x : position_of(mesh.vertices[v])) corners_at[k++] = x;
        mesh.face_corners.push_back(corners_at);
    }
    return mesh;
}

// Each frame of the range gets its own file; welded, the metaballs surface
// has the same triangles over far fewer vertices, none of them twice (the
// polygoniser writes each corner once per triangle that meets it, the copies
// equal to their last bits).
TEST_F(GraphExports, AWeldedMetaballsSequenceReadsBackAsTheSameSurfaceWithSharedVertices) {
    mesh = "blobs.mesh", format = "ply", export_frames = "1:2";
    const char* text = R"({"modules": [{"name": "blobs", "library": "mesh.generators.blobs", "module": 0}],
                          "run": {"frames": 4, "width": 32, "height": 32, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_ / "as_made"), qel_host::run_ok) << err_.str();
    weld = true;
    ASSERT_EQ(run(text, dir_ / "welded"), qel_host::run_ok) << err_.str();
    for (const char* folder : {"as_made", "welded"})
        for (const char* absent : {"blobs.mesh.frame_0000.ply", "blobs.mesh.frame_0003.ply"})
            EXPECT_FALSE(fs::exists(dir_ / folder / absent)) << folder << "/" << absent;
    for (const char* name : {"blobs.mesh.frame_0001.ply", "blobs.mesh.frame_0002.ply"}) {
        const ply_mesh as_made = read_ply_mesh(dir_ / "as_made" / name);
        const ply_mesh welded = read_ply_mesh(dir_ / "welded" / name);
        ASSERT_GT(as_made.faces.size(), 100u) << name;
        ASSERT_EQ(welded.face_corners.size(), as_made.face_corners.size()) << name;
        double farthest = 0;  // a corner's move: at most the weld's step, a millionth of the surface's size
        for (size_t f = 0; f < welded.face_corners.size(); ++f)
            for (size_t k = 0; k < 9; ++k)
                farthest = std::max(farthest, std::fabs(welded.face_corners[f][k] - as_made.face_corners[f][k]));
        EXPECT_LT(farthest, 1e-5) << name;
        EXPECT_LT(welded.vertices.size() * 2, as_made.vertices.size()) << name;
        std::vector<std::string> sorted = welded.vertices;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << name << ": a vertex twice";
    }
    EXPECT_NE(out_.str().find("blobs.mesh.frame_0001.ply"), std::string::npos) << out_.str();
}

TEST_F(GraphExports, AMetaballsFrameAsObjNamesOnlyItsVertices) {
    mesh = "blobs.mesh";
    const char* text = R"({"modules": [{"name": "blobs", "library": "mesh.generators.blobs", "module": 0}],
                          "run": {"frames": 3, "width": 32, "height": 32, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    std::ifstream obj(dir_ / "blobs.mesh.frame_0002.obj");
    ASSERT_TRUE(obj) << out_.str();
    size_t vertices = 0, normals = 0, faces = 0;
    bool indices_in_range = true;
    for (std::string line; std::getline(obj, line);) {
        if (line.rfind("v ", 0) == 0) ++vertices;
        if (line.rfind("vn ", 0) == 0) ++normals;
        if (line.rfind("f ", 0) == 0) {
            ++faces;
            std::istringstream corners(line.substr(2));
            for (std::string corner; corners >> corner;) {
                const unsigned long v = std::stoul(corner.substr(0, corner.find('/')));
                indices_in_range = indices_in_range && v >= 1 && v <= vertices;
            }
        }
    }
    EXPECT_GT(vertices, 100u);
    EXPECT_EQ(normals, vertices);
    EXPECT_GT(faces, 100u);
    EXPECT_TRUE(indices_in_range);
}

TEST_F(GraphExports, ParticlesAsCsvHaveOneRowPerParticle) {
    particles = "emitter.particlesystem";
    const char* text = R"({"modules": [{"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
                                         "inputs": {"num_particles": 25}}],
                          "run": {"frames": 2, "width": 32, "height": 32, "contact_sheet": 0}})";
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    std::ifstream csv(dir_ / "emitter.particlesystem.frame_0001.csv");
    ASSERT_TRUE(csv);
    size_t rows = 0;
    for (std::string line; std::getline(csv, line);) ++rows;
    EXPECT_EQ(rows, 1u + 25u);
}

TEST_F(GraphExports, ExportDirPutsTheFilesApartFromTheFrames) {
    mesh = "disc.mesh";
    export_dir = (dir_ / "exports").string();
    ASSERT_EQ(run(disc_from_above, dir_ / "frames"), qel_host::run_ok) << err_.str();
    EXPECT_TRUE(fs::exists(dir_ / "exports" / "disc.mesh.frame_0001.obj"));
    EXPECT_FALSE(fs::exists(dir_ / "frames" / "disc.mesh.frame_0001.obj"));
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame_0001.png"));
}

// The file's own exports run as the options' do, checked against the graph
// and named by their place.
TEST_F(GraphRun, TheExportsAGraphFileAsksForAreWritten) {
    std::string text = disc_from_above;
    text.insert(text.rfind('}'), R"(, "exports": [{"mesh": "disc.mesh", "format": "ply", "frames": [0, 1]}])");
    ASSERT_EQ(run(text, dir_), qel_host::run_ok) << err_.str();
    for (const char* name : {"disc.mesh.frame_0000.ply", "disc.mesh.frame_0001.ply"})
        EXPECT_GT(read_ply_mesh(dir_ / name).faces.size(), 10u) << name;
    // The folder's manifest lists them with the frames: a later run that
    // exports nothing removes them.
    ASSERT_EQ(run(disc_from_above, dir_), qel_host::run_ok) << err_.str();
    for (const char* name : {"disc.mesh.frame_0000.ply", "disc.mesh.frame_0001.ply"})
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;

    std::string wrong = disc_from_above;
    wrong.insert(wrong.rfind('}'), R"(, "exports": [{"mesh": "disc.shape"}])");
    EXPECT_EQ(run(wrong, dir_ / "refused"), qel_host::run_invalid);
    EXPECT_NE(err_.str().find("exports[0] disc.shape: 'disc' has no output named 'shape'"), std::string::npos)
        << err_.str();
}

class GraphSheetLabels : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.sheet_labels = labels; }
    bool labels = false;
};

// --sheet-labels changes the contact sheet and nothing else.
TEST_F(GraphSheetLabels, LabelTheSheetAndLeaveTheFramesAsTheyAre) {
    ASSERT_EQ(run(disc_from_above, dir_ / "plain"), qel_host::run_ok) << err_.str();
    labels = true;
    ASSERT_EQ(run(disc_from_above, dir_ / "labelled"), qel_host::run_ok) << err_.str();
    for (const char* frame : {"frame_0000.png", "frame_0001.png"})
        EXPECT_EQ(file_bytes(dir_ / "plain" / frame), file_bytes(dir_ / "labelled" / frame)) << frame;
    const qel_host::rgba_image plain = qel_host::read_png((dir_ / "plain" / "contact_sheet.png").string());
    const qel_host::rgba_image labelled = qel_host::read_png((dir_ / "labelled" / "contact_sheet.png").string());
    ASSERT_EQ(labelled.width, plain.width);
    EXPECT_NE(labelled.pixels, plain.pixels);
}

class GraphStats : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.stats = true; }
};

TEST_F(GraphStats, TheTableHasARowPerModuleAndTheTotals) {
    ASSERT_EQ(run(random_graph, dir_), qel_host::run_ok) << err_.str();
    const std::string table = out_.str();
    for (const char* row : {"rays ", "points ", "blobs ", "emitter ", "noise ", "modules together", "host drawing",
                            "frame total", "median ms", "of a 60 fps frame"})
        EXPECT_NE(table.find(row), std::string::npos) << row << " in\n" << table;
}

class GraphWindow : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.window = true; }
};

TEST_F(GraphWindow, RunsLiveForTheFramesAskedAndWritesNothing) {
    ASSERT_EQ(run(random_graph, dir_, {{"--frames", "3"}}), qel_host::run_ok) << err_.str();
    EXPECT_NE(out_.str().find("window closed after 3 frames"), std::string::npos) << out_.str();
    EXPECT_FALSE(fs::exists(dir_));
}

// Frames come at the run's rate: four frames at 20 per second span at least
// three intervals, where an unpaced loop takes a few milliseconds.
TEST_F(GraphWindow, FramesArePacedByTheRate) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(random_graph, dir_, {{"--frames", "4"}, {"--rate", "20"}}), qel_host::run_ok) << err_.str();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.15);
}

TEST_F(GraphRun, TheProgramExitsWith0_2And3) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "good.json") << disc_from_above;
    std::ofstream(dir_ / "bad.json") << R"({"modules": [{"name": "x", "library": "no.such", "module": 0}]})";
    std::ofstream(dir_ / "faulty.json") << R"({"modules": [{"name": "f", "library": "faulty_modules", "module": 5}],
                                               "run": {"frames": 5, "width": 16, "height": 16}})";
    const std::string out = " --out " + (dir_ / "frames").string();
    EXPECT_EQ(run_program("run " + (dir_ / "good.json").string() + out + " --frames 1"), 0);
    // A repeated export would replace the first one unseen.
    EXPECT_EQ(run_program("run " + (dir_ / "good.json").string() + out + " --export-mesh disc.mesh --export-mesh x.mesh"),
              2);
    EXPECT_EQ(run_program("run " + (dir_ / "bad.json").string() + out), 2);
    EXPECT_EQ(run_program("run " + (dir_ / "missing.json").string() + out), 2);
    EXPECT_EQ(run_program("run /dev/zero" + out), 2);  // a device would be read without end
    EXPECT_EQ(run_program("run " + (dir_ / "good.json").string() + " --out /proc/frames --frames 1"), 2);
    EXPECT_EQ(run_program("run " + (dir_ / "faulty.json").string() + out + " --plugins " + faulty_plugins()), 3);
}

// The frame files of `frames`: frame_00000.png on, each a whole image of
// `size` pixels, no gap and nothing half-written; how many there are.
size_t count_whole_frames(const fs::path& frames, int size) {
    size_t pngs = 0;
    for (const auto& entry : fs::directory_iterator(frames)) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        if (entry.path().filename().string().rfind("frame_", 0) == 0) ++pngs;
    }
    for (size_t n = 0; n < pngs; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05zu.png", n);
        EXPECT_EQ(qel_host::read_png((frames / name).string()).width, size) << name;
    }
    return pngs;
}

// Options may stand before the graph file, "-" reads the graph from
// standard input (not with --watch, which reads it again), and a graph that
// cannot be read says why.
TEST_F(GraphRun, TheProgramTakesOptionsAnywhereAndAGraphOnStandardInput) {
    fs::create_directories(dir_);
    const std::string good = (dir_ / "good.json").string(), frames = (dir_ / "frames").string();
    std::ofstream(good) << disc_from_above;
    EXPECT_EQ(run_program("run --frames 1 --out " + frames + " " + good), 0);
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame_0000.png"));
    EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame_0001.png"));
    EXPECT_EQ(run_program("run - --out " + frames + " < " + good), 0);
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame_0001.png"));

    const std::string missing = (dir_ / "missing.json").string();
    const std::pair<std::string, std::string> unreadable[] = {
        {"run " + missing, "qel-host: cannot read graph file " + missing + ": No such file or directory\n"},
        {"run " + dir_.string(), "qel-host: cannot read graph file " + dir_.string() + ": it is a folder\n"},
        {"run /dev/zero", "qel-host: cannot read graph file /dev/zero: it is not an ordinary file\n"},
        {"run - < /dev/zero", "qel-host: cannot read graph file standard input: it is larger than 16 MiB\n"},
        {"run --watch - < " + good, "qel-host: --watch reads the graph file again when it is saved, and standard "
                                    "input cannot be read again: give the graph as a file\n"},
    };
    for (const auto& [arguments, said] : unreadable) {
        const auto [status, printed] = program_output(arguments + " --out " + frames);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_EQ(printed, said) << arguments;
    }
}

// What the program shows on a terminal, both its streams on one
// pseudo-terminal, and its status.
std::pair<int, std::string> program_on_a_terminal(const std::vector<std::string>& arguments) {
    const std::string program_file = std::string(QEL_BINARY_DIR) + "/host/qel-host";
    int controller = -1;
    const pid_t child = forkpty(&controller, nullptr, nullptr, nullptr);
    if (child < 0) return {-1, ""};
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // as `program` (host_program.h) says
#endif
        std::vector<char*> argv{const_cast<char*>(program_file.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program_file.c_str(), argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(controller, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    close(controller);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// On a terminal a run draws one progress line, rewritten in place, with its
// pace and the time left; --quiet shows nothing at all of a good run; into a
// pipe no control character goes.
TEST_F(GraphRun, AProgressLineShowsOnATerminalOnlyAndQuietSilencesIt) {
    fs::create_directories(dir_);
    const std::string good = (dir_ / "good.json").string(), frames = (dir_ / "frames").string();
    std::ofstream(good) << disc_from_above;
    const std::vector<std::string> run_5 = {"run", good, "--out", frames, "--frames", "5", "--size", "16x16"};
    const auto [status, shown] = program_on_a_terminal(run_5);
    EXPECT_EQ(status, 0) << shown;
    const size_t first = shown.find("\rrendering ["), last = shown.rfind("\rrendering [");
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_LT(first, last) << shown;
    EXPECT_EQ(shown.substr(first, last - first).find('\n'), std::string::npos) << "not rewritten in place: " << shown;
    EXPECT_NE(shown.find("5/5  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" frames/s  0 s left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("wrote 5 frames"), std::string::npos) << shown;

    std::vector<std::string> quiet = run_5;
    quiet.push_back("--quiet");
    const auto [quiet_status, quiet_shown] = program_on_a_terminal(quiet);
    EXPECT_EQ(quiet_status, 0);
    EXPECT_EQ(quiet_shown, "");
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame_0004.png"));

    const auto [piped_status, piped] = program_output("run " + good + " --out " + frames + " --frames 5");
    EXPECT_EQ(piped_status, 0);
    EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;
    EXPECT_EQ(piped.find("rendering"), std::string::npos) << piped;
}

// Ctrl-C stops the run after its frame: every frame drawn is on disk, in
// order (no gap, no half-written file), with its contact sheet, status 130,
// and one line about it. A terminal's Ctrl-C reaches the whole process
// group; without a display the host's private Xvfb must not be ended by it
// while the host still finishes the run. SIGTERM and SIGHUP stop it the
// same way, with 128 + the signal.
struct interruption_case {
    const char* what;
    int signal;
    bool display;        // run with the test's display, or with none (a private Xvfb)
    bool process_group;  // the signal to the host's whole process group, as a terminal sends it
    int status;
    const char* said;
};

class InterruptedRun : public graph_run, public ::testing::WithParamInterface<interruption_case> {};

TEST_P(InterruptedRun, KeepsEveryFrameItDrewAndSaysSoInOneLine) {
    const interruption_case& c = GetParam();
    const fs::path frames = dir_ / "frames";
    const fs::path said = dir_ / "stderr.txt";
    const pid_t child =
        start_program({"run", long_graph(dir_, 64).string(), "--out", frames.string()}, said, c.display);
    ASSERT_GT(child, 0);
    appears_within_30_seconds(frames / "frame_00005.png");
    kill(c.process_group ? -child : child, c.signal);
    EXPECT_EQ(exit_status_of(child), c.status);
    EXPECT_GE(count_whole_frames(frames, 64), 6u);
    EXPECT_TRUE(fs::exists(frames / "contact_sheet.png"));
    EXPECT_FALSE(fs::exists(frames / qel_host::lock_file_name));
    const std::string printed = file_bytes(said);
    EXPECT_EQ(lines_in(printed), 1u) << printed;
    EXPECT_NE(printed.find(std::string("run interrupted by ") + c.said + " before frame "), std::string::npos)
        << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedRun,
    ::testing::Values(
        interruption_case{"ctrl_c_the_host_alone", SIGINT, true, false, qel_host::run_interrupted, "Ctrl-C"},
        interruption_case{"ctrl_c_the_whole_group_without_a_display", SIGINT, false, true, qel_host::run_interrupted,
                          "Ctrl-C"},
        interruption_case{"sigterm_the_whole_group_without_a_display", SIGTERM, false, true, qel_host::run_terminated,
                          "SIGTERM"},
        interruption_case{"sighup_the_host_alone", SIGHUP, true, false, qel_host::run_hung_up, "SIGHUP"}),
    [](const auto& info) { return std::string(info.param.what); });

// The children of `parent` named `name`, from /proc.
std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t ppid = 0;
        if (stat >> pid >> comm >> state >> ppid && ppid == parent && comm == "(" + name + ")")
            found.push_back(pid_t(std::stol(pid)));
    }
    return found;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, comm, state;
    return stat >> id >> comm >> state && state != "Z";
}

// The host's private display goes with the host, however the host ends: a
// SIGKILL runs no clean-up at all.
TEST_F(GraphRun, ThePrivateDisplayEndsWhenTheHostIsKilled) {
    const fs::path frames = dir_ / "frames";
    const pid_t child =
        start_program({"run", long_graph(dir_, 32).string(), "--out", frames.string()}, "/dev/null", false);
    ASSERT_GT(child, 0);
    appears_within_30_seconds(frames / "frame_00002.png");
    const std::vector<pid_t> displays = children_named(child, "Xvfb");
    ASSERT_EQ(displays.size(), 1u) << "the host made no private display";
    kill(child, SIGKILL);
    exit_status_of(child);
    bool gone = false;
    for (int wait = 0; wait < 100 && !gone; ++wait) {
        gone = !running(displays[0]);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "Xvfb " << displays[0] << " outlived the host";
    if (!gone) kill(displays[0], SIGKILL);
}

// A second run into a folder a run is writing is refused at once, naming
// the first run's process; the first goes on undisturbed.
TEST_F(GraphRun, ASecondRunIntoAFolderInUseIsRefusedAndWritesNothing) {
    const fs::path frames = dir_ / "frames";
    const pid_t first =
        start_program({"run", long_graph(dir_, 32).string(), "--out", frames.string()}, dir_ / "first.txt");
    ASSERT_GT(first, 0);
    appears_within_30_seconds(frames / "frame_00002.png");
    const std::string manifest = file_bytes(frames / qel_host::manifest_file_name);
    EXPECT_EQ(run(disc_from_above, frames, {{"--frames", "1"}, {"--size", "16x16"}}), qel_host::run_invalid);
    EXPECT_EQ(err_.str(), "qel-host: " + frames.string() + " is in use by another run of qel-host (process " +
                              std::to_string(first) + "): wait for it to end, or give another --out\n");
    EXPECT_EQ(file_bytes(frames / qel_host::manifest_file_name), manifest) << "the second run took the folder over";
    kill(first, SIGINT);
    EXPECT_EQ(exit_status_of(first), qel_host::run_interrupted);
    EXPECT_GE(count_whole_frames(frames, 32), 3u);
    EXPECT_FALSE(fs::exists(frames / "frame_0000.png")) << "the second run wrote a frame";
}

// A lock left by a process that died is taken over with one line, and the
// run's own lock goes when it ends.
TEST_F(GraphRun, ALockLeftByADeadProcessIsTakenOver) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    exit_status_of(dead);
    fs::create_directories(dir_);
    std::ofstream(dir_ / qel_host::lock_file_name) << dead << "\n";
    ASSERT_EQ(run(disc_from_above, dir_, {{"--frames", "1"}, {"--size", "16x16"}}), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str(), "qel-host: note: " + dir_.string() + " was locked by process " + std::to_string(dead) +
                              ", which ended without finishing its run; taken over\n");
    EXPECT_TRUE(fs::exists(dir_ / "frame_0000.png"));
    EXPECT_FALSE(fs::exists(dir_ / qel_host::lock_file_name));
}

// A file that cannot be written stops the run with one line naming it and
// why, the frames before it kept whole, no partial file, status 4: past a
// file-size limit (where the system would end the process with SIGXFSZ),
// and with the output folder removed while the run writes into it.
TEST_F(GraphRun, AFileSizeLimitStopsTheRunWithOneLineAndTheFramesBeforeIt) {
    // 32 x 32 frames of the disc are about 240 bytes, the sheet of four
    // 32-pixel thumbnails about 730: every frame fits the limit, the sheet does
    // not. The paths are relative, so that the line (its file is under the
    // limit too) stays short however deep the build folder.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "disc.json") << disc_from_above;
    const fs::path frames = dir_ / "frames";
    const fs::path said = dir_ / "stderr.txt";
    const pid_t child = start_program(
        {"run", "disc.json", "--out", "frames", "--frames", "4", "--sheet", "4", "--size", "32x32"}, said, true, 500, dir_);
    ASSERT_GT(child, 0);
    EXPECT_EQ(exit_status_of(child), qel_host::run_write_failed) << "-1: ended by a signal";
    EXPECT_EQ(file_bytes(said), "qel-host: cannot write frames/contact_sheet.png: File too large (beyond the file-size "
                                "limit, ulimit -f); 4 frames kept in frames\n");
    for (const char* name : {"frame_0000.png", "frame_0003.png"})
        EXPECT_EQ(qel_host::read_png((frames / name).string()).width, 32) << name;
    for (const auto& entry : fs::directory_iterator(frames))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(GraphRun, AFolderRemovedDuringTheRunStopsItWithOneLine) {
    const fs::path frames = dir_ / "frames";
    const fs::path said = dir_ / "stderr.txt";
    const pid_t child = start_program({"run", long_graph(dir_, 32).string(), "--out", frames.string()}, said);
    ASSERT_GT(child, 0);
    appears_within_30_seconds(frames / "frame_00002.png");
    std::error_code ec;
    for (int attempt = 0; attempt < 20 && fs::exists(frames); ++attempt)
        fs::remove_all(frames, ec);  // a file the run makes meanwhile fails one attempt
    const int status = exit_status_of(child);
    ASSERT_FALSE(fs::exists(frames));
    EXPECT_EQ(status, qel_host::run_write_failed);
    const std::string printed = file_bytes(said);
    EXPECT_EQ(lines_in(printed), 1u) << printed;
    EXPECT_NE(printed.find("qel-host: cannot write " + frames.string() + "/"), std::string::npos) << printed;
    EXPECT_NE(printed.find(": its folder " + frames.string() + " does not exist; "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" kept in " + frames.string() + "\n"), std::string::npos) << printed;
}

TEST_F(GraphRun, TheDemoRendersEveryBuiltLibraryAndSaysWhere) {
    const std::string command = program + " demo --frames 3 --sheet 3 --out " + dir_.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << printed;
    for (const char* name : {"frame_0000.png", "frame_0002.png", "contact_sheet.png"})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_NE(printed.find("wrote 3 frames of 512x512 to " + dir_.string()), std::string::npos) << printed;
    for (const char* line : {"emitter (particlesystems;generators;fountain_emitter): particlesystem = ",
                             "size_noise (particlesystems;modifiers;size_noise): particlesystem = ",
                             "blobs (mesh;solid;metaballs): mesh = mesh: ",
                             "sprites (renderers;particlesystems;sprites): render_out = 0",
                             "disc (mesh;particles;mesh_disc): mesh = mesh: 388 vertices, 192 faces"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    EXPECT_EQ(printed.find("plain squares"), std::string::npos) << printed;  // every particle reaches the renderer
}

}  // namespace

// llvmpipe's rasteriser threads race with the drawing thread over fences
// (host/render/rasteriser_threads.h): the program rasterises on its drawing
// thread unless LP_NUM_THREADS says otherwise. The probe module fails when
// the process has rasteriser threads; where the driver is not llvmpipe it
// never sees any, and there is nothing to show.
TEST_F(GraphRun, TheProgramKeepsLlvmpipeOffRasteriserThreadsUnlessAsked) {
    fs::create_directories(dir_);
    const std::string graph = (dir_ / "probe.json").string();
    std::ofstream(graph) << R"({"modules": [{"name": "probe", "library": "rasteriser_threads", "module": 0}],
                               "run": {"frames": 1, "width": 16, "height": 16, "contact_sheet": 0}})";
    const std::string arguments = "run " + graph + " --out " + (dir_ / "frames").string() +
                                  " --plugins " THREAD_FIXTURE_PLUGIN_DIR;
    const auto [asked_status, asked_said] = program_output(arguments, "LP_NUM_THREADS=2 ");
    if (asked_status == 0) GTEST_SKIP() << "the GL driver here is not llvmpipe";
    EXPECT_EQ(asked_status, 3);
    EXPECT_NE(asked_said.find("2 llvmpipe rasteriser threads"), std::string::npos) << asked_said;

    const auto [status, said] = program_output(arguments, "env -u LP_NUM_THREADS ");
    EXPECT_EQ(status, 0) << said;
}
