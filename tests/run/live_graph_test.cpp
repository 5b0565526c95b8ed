// Which saved files can go to the running modules as values (the modules
// keep their state) and which must build the graph again.
#include <gtest/gtest.h>

#include <string>

#include "run/live_graph.h"

namespace {

// The default connection of graph_text, between the two fountains, so a case that leaves
// connections alone still has one to compare.
constexpr const char* wind_fed = R"({"from": "emitter.particlesystem", "to": "wind.in_particlesystem"})";

// The arguments are spliced into the JSON as raw text: `disc_extra` lands inside the disc's object
// and `rest` after that object in the modules array, so each must be empty or begin with a comma.
// Empty `connections` give a valid empty list.
std::string graph_text(const std::string& disc_extra, const std::string& rest = "",
                       const std::string& connections = wind_fed) {
    return R"({"modules": [{"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
                           "inputs": {"num_particles": 50}},
                          {"name": "wind", "library": "particlesystems.generators.fountain", "module": 1},
                          {"name": "disc", "library": "mesh.generators.shapes", "module": 3)" +
           disc_extra + "}" + rest + R"(],
 "connections": [)" + connections + "]}";
}

// A problem marks the test failed but the file is still returned, so a mistyped case prints its
// text instead of passing unnoticed as a difference.
qel_host::graph_file parsed(const std::string& text) {
    qel_host::problem_list problems;
    qel_host::graph_file file = qel_host::parse_graph_file(text, problems);
    EXPECT_TRUE(problems.empty()) << text;
    return file;
}

TEST(LiveGraph, ASaveKeepsTheModulesOnlyWhenNothingButValuesAndDrawingChanged) {
    const std::string before = graph_text(R"(, "inputs": {"num_segments": 8})");
    struct save_case {
        const char* what;
        std::string after;
        bool same;
    };
    // What counts is which inputs are given, not their values: going from 8 to 16 segments keeps
    // the modules, dropping num_segments or adding radius does not. In the run settings case,
    // insert(1, ...) puts the new key just after the opening brace.
    const save_case cases[] = {
        {"a new value", graph_text(R"(, "inputs": {"num_segments": 16})"), true},
        {"a new colour", graph_text(R"(, "inputs": {"num_segments": 8}, "color": [1, 0, 0, 1])"), true},
        {"other run settings",
         std::string(graph_text(R"(, "inputs": {"num_segments": 8})")).insert(1, R"("run": {"frames": 9}, )"), true},
        {"an input no longer given", graph_text(""), false},
        {"an input given anew", graph_text(R"(, "inputs": {"num_segments": 8, "radius": 2})"), false},
        {"another module", graph_text(R"(, "inputs": {"num_segments": 8})",
                                      R"(, {"name": "rays", "library": "mesh.generators.shapes", "module": 2})"),
         false},
        {"a module renamed",
         std::string(before).replace(before.find("\"disc\""), 6, "\"ring\""), false},
        {"drawn no more", graph_text(R"(, "inputs": {"num_segments": 8}, "draw": false)"), false},
        {"a texture input", graph_text(R"(, "inputs": {"num_segments": 8, "texture": {"sprite": "soft_dot"}})"),
         false},
        {"no connection", graph_text(R"(, "inputs": {"num_segments": 8})", "", ""), false},
    };
    const qel_host::graph_file a = parsed(before);
    for (const save_case& c : cases) {
        EXPECT_EQ(qel_host::same_modules_and_connections(a, parsed(c.after)), c.same) << c.what;
        // Swapping the arguments turns an added input or module into a removed one, so a
        // comparison that walked only its first graph would fail here.
        EXPECT_EQ(qel_host::same_modules_and_connections(parsed(c.after), a), c.same) << c.what << ", the other way";
    }
}

}  // namespace
