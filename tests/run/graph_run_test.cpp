// Graphs run through the host end to end: frames on disk that show what the
// modules made, the same seed giving the same bytes, a failing module
// stopping the run with the earlier frames kept, exports and timings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "run/graph_command.h"
#include "run/graph_runner.h"
#include "render/image.h"
#include "pixel_fixture.h"

namespace {

namespace fs = std::filesystem;
using pixel_test::near_rgb;
using pixel_test::pixel_at;
using pixel_test::project_ground_point;

// A fresh output folder per test, removed afterwards.
class graph_run : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(QEL_BINARY_DIR) / "tests" / "run" / "run_out" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    int run(const std::string& text, const fs::path& out_dir, std::vector<std::pair<std::string, std::string>> settings = {},
            const std::string& plugins = QEL_PLUGIN_DIR) {
        qel_host::graph_options options;
        options.plugin_directory = plugins;
        options.settings = std::move(settings);
        options.settings.emplace_back("--out", out_dir.string());
        options_hook(options);
        out_.str("");
        err_.str("");
        return qel_host::run_graph_text(text, "test graph", "unused", options, out_, err_);
    }
    virtual void options_hook(qel_host::graph_options&) {}

    fs::path dir_;
    std::ostringstream out_, err_;
};

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* disc_from_above = R"({
  "modules": [{"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"}],
  "run": {"frames": 2, "width": 256, "height": 256, "background": [0, 0, 0], "contact_sheet": 2,
          "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 0, "elevation": 90, "fov": 45}}
})";

TEST_F(graph_run, the_disc_seen_from_above_is_a_ring) {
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

TEST_F(graph_run, options_override_the_run_settings_of_the_file) {
    ASSERT_EQ(run(disc_from_above, dir_, {{"--size", "64x48"}, {"--frames", "1"}, {"--sheet", "0"}}), qel_host::run_ok)
        << err_.str();
    const qel_host::rgba_image frame = qel_host::read_png((dir_ / "frame_0000.png").string());
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    EXPECT_FALSE(fs::exists(dir_ / "frame_0001.png"));
    EXPECT_FALSE(fs::exists(dir_ / "contact_sheet.png"));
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

TEST_F(graph_run, the_same_seed_gives_the_same_bytes_and_another_seed_does_not) {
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

std::string faulty_plugins() { return RUN_FIXTURE_PLUGIN_DIR; }

struct failure_case {
    const char* name;
    int module_index;
    const char* operation;
    const char* reason;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class module_failure : public graph_run, public ::testing::WithParamInterface<failure_case> {};

TEST_P(module_failure, stops_the_run_with_status_3_and_keeps_the_earlier_frames) {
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
    faulty, module_failure,
    ::testing::Values(failure_case{"in_compute", 5, "compute", "deliberate failure at frame 3"},
                      failure_case{"in_render_output", 6, "render_output", "deliberate failure while drawing frame 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The GL context comes before any module: the module below refuses to be
// declared unless a context was current while it was created and is while it
// declares, both when the graph is checked and when it is built.
TEST_F(graph_run, every_module_is_created_and_declared_with_the_gl_context_current) {
    const std::string text = R"({"modules": [{"name": "probe", "library": "faulty_modules", "module": 7}],
                                 "run": {"frames": 1, "width": 16, "height": 16, "contact_sheet": 0}})";
    EXPECT_EQ(run(text, dir_, {}, faulty_plugins()), qel_host::run_ok) << err_.str();
    EXPECT_EQ(err_.str(), "");
}

class graph_exports : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.export_mesh = mesh, o.export_particles = particles, o.format = format; }
    std::optional<std::string> mesh, particles, format;
};

TEST_F(graph_exports, a_metaballs_frame_as_obj_names_only_its_vertices) {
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

TEST_F(graph_exports, particles_as_csv_have_one_row_per_particle) {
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

class graph_stats : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.stats = true; }
};

TEST_F(graph_stats, the_table_has_a_row_per_module_and_the_totals) {
    ASSERT_EQ(run(random_graph, dir_), qel_host::run_ok) << err_.str();
    const std::string table = out_.str();
    for (const char* row : {"rays ", "points ", "blobs ", "emitter ", "noise ", "modules together", "host drawing",
                            "frame total", "median ms", "of a 60 fps frame"})
        EXPECT_NE(table.find(row), std::string::npos) << row << " in\n" << table;
}

class graph_window : public graph_run {
protected:
    void options_hook(qel_host::graph_options& o) override { o.window = true; }
};

TEST_F(graph_window, runs_live_for_the_frames_asked_and_writes_nothing) {
    ASSERT_EQ(run(random_graph, dir_, {{"--frames", "3"}}), qel_host::run_ok) << err_.str();
    EXPECT_NE(out_.str().find("window closed after 3 frames"), std::string::npos) << out_.str();
    EXPECT_FALSE(fs::exists(dir_));
}

// How the tests start the program. In the sanitizer build the GL driver
// that the program unloads at exit leaves allocations that LeakSanitizer can
// no longer name (the test executables keep the driver loaded instead, see
// tests/support/gl_driver_kept_loaded.cpp): the program's own leaks are
// looked for by the tests that run its code in-process.
#if defined(__SANITIZE_ADDRESS__)
const std::string program = "ASAN_OPTIONS=detect_leaks=0 " + std::string(QEL_BINARY_DIR) + "/host/qel-host";
#else
const std::string program = std::string(QEL_BINARY_DIR) + "/host/qel-host";
#endif

// The program itself: its exit statuses are the ones the library returns.
int run_program(const std::string& arguments) {
    const std::string command = program + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(graph_run, the_program_exits_with_0_2_and_3) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "good.json") << disc_from_above;
    std::ofstream(dir_ / "bad.json") << R"({"modules": [{"name": "x", "library": "no.such", "module": 0}]})";
    std::ofstream(dir_ / "faulty.json") << R"({"modules": [{"name": "f", "library": "faulty_modules", "module": 5}],
                                               "run": {"frames": 5, "width": 16, "height": 16}})";
    const std::string out = " --out " + (dir_ / "frames").string();
    EXPECT_EQ(run_program("run " + (dir_ / "good.json").string() + out + " --frames 1"), 0);
    EXPECT_EQ(run_program("run " + (dir_ / "bad.json").string() + out), 2);
    EXPECT_EQ(run_program("run " + (dir_ / "missing.json").string() + out), 2);
    EXPECT_EQ(run_program("run /dev/zero" + out), 2);  // a device would be read without end
    EXPECT_EQ(run_program("run " + (dir_ / "faulty.json").string() + out + " --plugins " + faulty_plugins()), 3);
}

TEST_F(graph_run, the_demo_renders_every_built_library_and_says_where) {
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
                             "disc (mesh;particles;mesh_disc): mesh = mesh: 260 vertices, 128 faces"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
}

}  // namespace
