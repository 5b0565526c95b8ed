// The documented limits of graph files, checked at their edges: the longest
// name, the longest cycle named in full, the last problem counted, render
// texture sides, the texture memory option and a graph of many modules. Runs in graph_validation_tests,
// whose environment keeps a GL context current for the whole process.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/graph_command.h"
#include "run/graph_plan.h"
#include "run/graph_runner.h"

namespace {

using qel_host::graph_file;
using qel_host::problem_list;

// What one call of check leaves for a test to look at: the returned status and all text sent to
// the error stream. Ordinary output is collected too, but dropped.
struct checked {
    int status;
    std::string err;
};

// Runs the file's checks only (an output folder that must not be made).
checked check(const std::string& text) {
    // The folder is named after the running test, so two tests of this suite never share one.
    const std::string dir = std::string(QEL_BINARY_DIR) + "/tests/run/limits_out/" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    // A graph that passes the checks goes on to run, so these settings hold it to a single 8x8
    // frame without a contact sheet.
    options.settings = {{"--out", dir}, {"--frames", "1"}, {"--size", "8x8"}, {"--sheet", "0"}};
    std::ostringstream out, err;
    const int status = qel_host::run_graph_text(text, "g.json", "unused", options, out, err);
    // Does nothing when a refused graph left no folder; after an accepted one it clears the output
    // before the next call in the same test uses the same path.
    std::filesystem::remove_all(dir);
    return {status, err.str()};
}

// One module as JSON text. The name goes in unescaped, and inputs must be a complete JSON object;
// when empty, the key is left out. disc("d") gives {"name": "d", "library":
// "mesh.generators.shapes", "module": 3}.
std::string disc(const std::string& name, const std::string& inputs = "") {
    return R"({"name": ")" + name + R"(", "library": "mesh.generators.shapes", "module": 3)" +
           (inputs.empty() ? "" : R"(, "inputs": )" + inputs) + "}";
}

// Like disc, but with a particlesystem output and an in_particlesystem input, so that winds can be
// linked into chains and cycles.
std::string wind(const std::string& name, const std::string& inputs = "") {
    return R"({"name": ")" + name + R"(", "library": "particlesystems.generators.fountain", "module": 1)" +
           (inputs.empty() ? "" : R"(, "inputs": )" + inputs) + "}";
}

// Both arguments are the insides of JSON arrays: the caller puts the commas between items.
std::string graph(const std::string& modules, const std::string& connections = "") {
    return R"({"modules": [)" + modules + R"(], "connections": [)" + connections + "]}";
}

TEST(GraphLimits, ANameOf64CharactersIsTakenAndOneOf65Refused) {
    EXPECT_EQ(check(graph(disc(std::string(64, 'n')))).status, qel_host::run_ok);
    const checked longer = check(graph(disc(std::string(65, 'n'))));
    EXPECT_EQ(longer.status, qel_host::run_invalid);
    EXPECT_NE(longer.err.find("\"name\" must be 1 to 64 letters"), std::string::npos) << longer.err;
}

// A cycle of winds w0 -> w1 -> ... -> w(n-1) -> w0.
std::string wind_cycle(int n) {
    std::string modules, connections;
    for (int i = 0; i < n; ++i) {
        modules += (i ? "," : "") + wind("w" + std::to_string(i));
        // The std::string is needed because two character pointers cannot be added. The remainder
        // closes the ring: with n = 8, the last link goes from w7 to (7 + 1) % 8 = w0.
        connections += std::string(i ? "," : "") + R"({"from": "w)" + std::to_string(i) +
                       R"(.particlesystem", "to": "w)" + std::to_string((i + 1) % n) + R"(.in_particlesystem"})";
    }
    return graph(modules, connections);
}

TEST(GraphLimits, ACycleOfEightModulesIsNamedInFullAndOneOfNineByItsLength) {
    const checked eight = check(wind_cycle(8));
    EXPECT_NE(eight.err.find("they form a cycle, w0 -> w1 -> w2 -> w3 -> w4 -> w5 -> w6 -> w7 -> w0"), std::string::npos)
        << eight.err;
    // "in all" belongs to the shortened form, so its absence shows that eight names were not cut.
    EXPECT_EQ(eight.err.find("in all"), std::string::npos) << eight.err;
    const checked nine = check(wind_cycle(9));
    // With nine, the names stop after w7, so w8 is covered only by the count.
    EXPECT_NE(nine.err.find("w7 -> ... (9 modules in all) -> w0"), std::string::npos) << nine.err;
}

// Forty problems are shown; the forty-first is counted in one word.
TEST(GraphLimits, TheProblemAfterTheLastShownIsOneMoreProblem) {
    std::string modules;
    // Each disc sets one misspelled input and so adds one problem: 41 discs, 41 problems.
    for (int i = 0; i < 41; ++i) modules += (i ? "," : "") + disc("d" + std::to_string(i), R"({"num_segmnts": 3})");
    const checked c = check(graph(modules));
    EXPECT_EQ(c.status, qel_host::run_invalid);
    EXPECT_NE(c.err.find("and 1 more problem, not shown\n"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("41 problems; nothing was run or written"), std::string::npos) << c.err;
}

// Far more modules than a name table starts with resolve and run.
TEST(GraphLimits, AGraphOfManyModulesResolvesAndRuns) {
    // 17 and 33 are one past 16 and 32; 300 is well beyond both.
    for (int n : {17, 33, 300}) {
        SCOPED_TRACE(n);
        std::string modules, connections;
        for (int i = 0; i < n; ++i) {
            modules += (i ? "," : "") + wind("w" + std::to_string(i));
            // Links each module to the one before it, giving n - 1 connections and no cycle. The
            // first is made at i = 1, so commas start at i = 2.
            if (i) connections += std::string(i > 1 ? "," : "") + R"({"from": "w)" + std::to_string(i - 1) +
                                  R"(.particlesystem", "to": "w)" + std::to_string(i) + R"(.in_particlesystem"})";
        }
        const checked c = check(graph(modules, connections));
        EXPECT_EQ(c.status, qel_host::run_ok) << c.err.substr(0, 2000);
    }
}

// Render textures: sides are powers of two up to 4096.
TEST(GraphLimits, RenderTextureSidesUpTo4096AreTakenAndBeyondRefused) {
    const std::string blobs = R"({"name": "blobs", "library": "mesh.generators.blobs", "module": 0})";
    auto with_size = [&](int side) {
        return graph(blobs + R"(, {"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                     "inputs": {"texture": {"render": {"size": [)" +
                     std::to_string(side) + ", 1], \"draw\": [\"blobs\"]}}}}");
    };
    // 8192 is itself a power of two, so only the upper bound can refuse it.
    const checked too_wide = check(with_size(8192));
    EXPECT_EQ(too_wide.status, qel_host::run_invalid);
    EXPECT_NE(too_wide.err.find("each a power of two from 1 to 4096"), std::string::npos) << too_wide.err;
    problem_list problems;
    // The accepted size is only parsed, not run, so the test needs no texture 4096 wide.
    const graph_file widest = qel_host::parse_graph_file(with_size(4096), problems);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.lines().front());
}

// --texture-memory takes MiB up to 2^40, the figure its message names.
TEST(GraphLimits, TextureMemoryUpToTwoToThe40MibIsTakenAndBeyondRefused) {
    // Kept apart from the problems collected per value below, so that those come from the options
    // alone.
    problem_list read;
    const graph_file file = qel_host::parse_graph_file(graph(disc("d")), read);
    ASSERT_TRUE(read.empty());
    const std::string refused = "--texture-memory needs a whole number of MiB from 0 to 1099511627776";
    // 1099511627776 is 2^40; the second value is one more.
    for (const auto& [value, taken] : {std::pair<const char*, bool>{"1099511627776", true}, {"1099511627777", false}}) {
        qel_host::graph_options options;
        options.settings = {{"--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made"}};
        options.texture_memory = value;
        problem_list problems;
        const qel_host::run_request request = qel_host::request_for(file, options, "unused", problems);
        EXPECT_EQ(problems.empty(), taken) << value;
        // The 64-bit type matters: shifting a 32-bit int by 40 is undefined.
        if (taken) EXPECT_EQ(request.texture_memory_mib, uint64_t(1) << 40);
        else EXPECT_EQ(problems.lines(), std::vector<std::string>{refused});
    }
}

}  // namespace
