// Runs that change while they go (--watch): the graph file saved mid-run,
// in the ways editors save it, with new input values (the modules keep
// their state), a new structure (the graph is built again) or problems
// (the graph running goes on). The run goes at its rate, so that a save
// made while it runs lands between two of its frames.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;

// The emitter's timestamp counts the frames it has computed: a kept state
// reaches frames - 1 by the last frame, a graph built again mid-run less.
std::string live_graph_text(int segments, const std::string& extra_module = "") {
    // 40 frames at 40 a second make a run of about one second, which is the time a save has to
    // land in. `extra_module` follows the disc in the array, so it must be empty or begin with a
    // comma.
    return R"({"modules": [{"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
                          {"name": "disc", "library": "mesh.generators.shapes", "module": 3,
                           "inputs": {"num_segments": )" +
           std::to_string(segments) + "}}" + extra_module + R"(],
 "run": {"frames": 40, "rate": 40, "width": 32, "height": 32, "contact_sheet": 0}})";
}

// Frames count from 0, so this is the 40 frames of live_graph_text less one; the two must change
// together.
constexpr int last_frame = 39;

// The stream is a temporary, so the file is flushed and closed by the time this returns. Opening
// it truncates the file first, so a reader can briefly find it empty or half written.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The dot does not match a line break, so the number comes from the emitter's own line. Without
// such a line the result is -1, which no computed frame gives.
int emitter_timestamp(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("emitter .*timestamp (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class WatchedRun : public run_test::graph_run {
protected:
    void SetUp() override {
        graph_run::SetUp();
        fs::create_directories(dir_);
        graph_ = dir_ / "graph.json";
    }
    // IsRefusedWithoutAGraphFileAndWithExports also calls this by hand, because it starts the run
    // without the fixture's run().
    void options_hook(qel_host::graph_options& options) override {
        options.watch = true;
        options.graph_path = graph_.string();
        options.graph_directory = dir_.string();
    }

    // Runs the graph file with --watch; once its fifth frame is on disk, `save` changes the file.
    int run_and_save(const std::function<void()>& save) {
        // Read before the thread starts, so the run begins with the text from before the save.
        const std::string text = file_text();
        fs::remove_all(dir_ / "out");  // the frames of an earlier case would say the run is on its way
        int status = -1;
        std::thread run_thread([&] { status = run(text, dir_ / "out"); });
        // If the frame does not appear in 20 seconds the save is made anyway, so a run that fails
        // early ends in a failed assertion rather than an endless wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(dir_ / "out" / "frame_0005.png") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        save();
        // The thread writes `status`, so it may be read only after the join.
        run_thread.join();
        return status;
    }
    std::string file_text() const {
        std::ifstream in(graph_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path graph_;
};

// `save` gets the graph's path and the new text, and must leave exactly that text in the file when
// it returns.
struct save_case {
    const char* how;
    std::function<void(const fs::path&, const std::string&)> save;
};

const save_case save_cases[] = {
    {"written in place", [](const fs::path& p, const std::string& text) { write_file(p, text); }},
    {"written beside and renamed over",
     [](const fs::path& p, const std::string& text) {
         // In the same folder as the graph, so the rename stays on one file system and replaces
         // the file in one step.
         const fs::path temporary = p.parent_path() / ".graph.json.swp";
         write_file(temporary, text);
         fs::rename(temporary, p);
     }},
    {"written five times in a burst",
     [](const fs::path& p, const std::string& text) {
         // The first four writes give 24 to 27 segments, none of them the final 16, so a run that
         // stopped at one of them would show another vertex count.
         for (int i = 0; i < 4; ++i) write_file(p, live_graph_text(24 + i));
         write_file(p, text);
     }},
};

TEST_F(WatchedRun, NewInputValuesReachTheRunningModulesWhichKeepTheirState) {
    for (const save_case& c : save_cases) {
        SCOPED_TRACE(c.how);
        // The case before left 16 segments in the file, so each starts again from 8.
        write_file(graph_, live_graph_text(8));
        ASSERT_EQ(run_and_save([&] { c.save(graph_, live_graph_text(16)); }), qel_host::run_ok) << err_.str();
        // 16 segments make 68 vertices, where the 8 at the start make 36: the new value was in use
        // at the end.
        EXPECT_NE(out_.str().find("disc (mesh;particles;mesh_disc): mesh = mesh: 68 vertices"), std::string::npos)
            << out_.str();
        EXPECT_EQ(emitter_timestamp(out_.str()), last_frame) << out_.str();
        // Exactly one message, for the burst as well: its five writes must be taken as one change.
        EXPECT_EQ(count_of(err_.str(), "graph.json: inputs changed; the modules run on"), 1u) << err_.str();
    }
}

TEST_F(WatchedRun, ANewModuleBuildsTheGraphAgain) {
    write_file(graph_, live_graph_text(8));
    const std::string more =
        R"(, {"name": "rays", "library": "mesh.generators.shapes", "module": 2})";
    ASSERT_EQ(run_and_save([&] { write_file(graph_, live_graph_text(8, more)); }), qel_host::run_ok) << err_.str();
    EXPECT_NE(out_.str().find("rays (mesh;particles;"), std::string::npos) << out_.str();
    const int timestamp = emitter_timestamp(out_.str());
    // A missing timestamp is -1 and would pass the upper bound below, so it is ruled out first.
    EXPECT_GE(timestamp, 0) << out_.str();
    // An emitter started again at frame k ends at 39 - k: built again at frame 10, it ends at 29.
    // The bound of 35 holds for a rebuild at frame 5 or later, and a kept state, at 39, fails it.
    EXPECT_LT(timestamp, last_frame - 4) << "the emitter started again with the new graph";
    EXPECT_NE(err_.str().find("graph.json: graph rebuilt from the saved file"), std::string::npos) << err_.str();
}

TEST_F(WatchedRun, ASaveWithProblemsKeepsTheGraphRunningAndSaysThem) {
    struct broken_case {
        const char* what;
        std::string text;
        std::string said;
    };
    // The last two texts also ask for 16 segments, so a graph taken over in spite of its problem
    // would show in the vertex count. In the exports case, $& puts the matched "run" key back
    // after the inserted list.
    const broken_case cases[] = {
        {"not JSON", "{\"modules\": [", "graph.json: not valid JSON"},
        {"an unknown input",
         std::regex_replace(live_graph_text(16), std::regex("num_segments"), "num_segmentz"),
         "graph.json: modules[1] \"disc\": inputs.num_segmentz"},
        {"an exports list",
         std::regex_replace(live_graph_text(16), std::regex("\"run\": \\{"),
                            "\"exports\": [{\"mesh\": \"disc.mesh\"}], $&"),
         "graph.json: exports: --watch may change the graph while it runs"},
    };
    for (const broken_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(graph_, live_graph_text(8));
        ASSERT_EQ(run_and_save([&] { write_file(graph_, c.text); }), qel_host::run_ok) << err_.str();
        // substr(12) drops "graph.json: " from the expected text, since the message names the file
        // by its full path.
        EXPECT_NE(err_.str().find("qel-host: " + graph_.string() + ": " + std::string(c.said).substr(12)),
                  std::string::npos)
            << err_.str();
        EXPECT_NE(err_.str().find("graph.json: the graph running goes on as it was"), std::string::npos);
        // 36 vertices are those of the 8 segments from before the save, and the full timestamp
        // below shows that the emitter was not started again either.
        EXPECT_NE(out_.str().find("mesh = mesh: 36 vertices"), std::string::npos) << out_.str();
        EXPECT_EQ(emitter_timestamp(out_.str()), last_frame);
    }
}

TEST_F(WatchedRun, IsRefusedWithoutAGraphFileAndWithExports) {
    write_file(graph_, live_graph_text(8));
    struct refused_case {
        std::function<void(qel_host::graph_options&)> change;
        const char* said;
    };
    const refused_case cases[] = {
        {[](qel_host::graph_options& o) { o.graph_path.clear(); }, "--watch reads a graph file again"},
        {[](qel_host::graph_options& o) { o.export_mesh = "disc.mesh"; }, "exports need a run without --watch"},
    };
    for (const refused_case& c : cases) {
        qel_host::graph_options options;
        options.plugin_directory = QEL_PLUGIN_DIR;
        options_hook(options);
        // Must come after options_hook, which would otherwise set the cleared graph path again.
        // The options are new for each case, so one change does not reach the next.
        c.change(options);
        err_.str("");
        // The text is passed in directly, so in the first case only the path is lacking, not the
        // graph.
        EXPECT_EQ(qel_host::run_graph_text(file_text(), "test graph", (dir_ / "out").string(), options, out_, err_),
                  qel_host::run_invalid);
        EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
}

}  // namespace
