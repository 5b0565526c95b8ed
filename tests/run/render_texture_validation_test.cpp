// A render texture that cannot be drawn is refused when the file is read:
// one line naming the texture input and what is wrong, status 2, nothing
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "run/graph_command.h"
#include "run/graph_runner.h"

namespace {

struct render_case {
    const char* name;
    std::string render;   // the "render" object of sprites.texture
    std::string message;  // a part of the one line expected
    std::string more_modules = "";
};

void PrintTo(const render_case& c, std::ostream* os) { *os << c.name; }

std::string graph_of(const render_case& c) {
    return R"({"modules": [
      {"name": "blobs", "library": "mesh.generators.blobs", "module": 0},)" + c.more_modules + R"(
      {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"render": )" + c.render + R"(}}}]})";
}

std::string output_dir() { return std::string(QEL_BINARY_DIR) + "/tests/run/render_validation_out"; }

class render_texture_validation : public ::testing::TestWithParam<render_case> {};

TEST_P(render_texture_validation, one_line_names_the_texture_and_nothing_is_written) {
    const render_case& c = GetParam();
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings.emplace_back("--out", output_dir());
    std::ostringstream out, err;
    EXPECT_EQ(qel_host::run_graph_text(graph_of(c), "g.json", "unused", options, out, err), qel_host::run_invalid);
    const std::string text = err.str();
    EXPECT_NE(text.find("qel-host: g.json: " + c.message + "\n"), std::string::npos)
        << "expected: " << c.message << "\ngot:\n" << text;
    EXPECT_NE(text.find("1 problem; nothing was run or written"), std::string::npos) << text;
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(output_dir()));
}

const std::string where = R"(modules[1] "sprites": inputs.texture: render)";
const std::string where_after_a = R"(modules[2] "sprites": inputs.texture: render)";
const std::string size_rule = "\"size\" must be [width, height], each a power of two from 1 to 4096 (e.g. [256, 256]), got ";

// A second sprite renderer "a" whose texture draws `drawn`.
std::string renderer_a_drawing(const std::string& drawn) {
    return R"({"name": "a", "library": "renderers.particlesystems.sprites", "module": 0,
               "inputs": {"texture": {"render": {"draw": [")" + drawn + R"("]}}}},)";
}

INSTANTIATE_TEST_SUITE_P(
    problems, render_texture_validation,
    ::testing::Values(
        render_case{"unknown_module", R"({"draw": ["blobs", "ghost"]})", where + ".draw: no module named 'ghost'"},
        render_case{"draws_its_own_module", R"({"draw": ["sprites"]})",
                    where + ".draw: 'sprites' is the module that uses this texture; a texture cannot show itself while "
                            "it is drawn"},
        render_case{"cycle_through_another_texture", R"({"draw": ["a"]})",
                    where_after_a + ".draw: the render textures form a cycle, a -> sprites -> a "
                    "(each module's texture draws the next; a texture cannot show itself while it is drawn)",
                    renderer_a_drawing("sprites")},
        render_case{"size_zero", R"({"draw": ["blobs"], "size": [0, 256]})", where + ": " + size_rule + "[0,256]"},
        render_case{"size_negative", R"({"draw": ["blobs"], "size": [256, -256]})", where + ": " + size_rule + "[256,-256]"},
        render_case{"size_huge", R"({"draw": ["blobs"], "size": [8192, 8192]})", where + ": " + size_rule + "[8192,8192]"},
        render_case{"size_not_a_power_of_two", R"({"draw": ["blobs"], "size": [300, 256]})",
                    where + ": " + size_rule + "[300,256]"},
        render_case{"size_one_number", R"({"draw": ["blobs"], "size": 256})", where + ": " + size_rule + "256"},
        render_case{"nothing_to_draw", R"({"draw": []})", where + ": \"draw\" must be a non-empty array of module names"},
        render_case{"no_draw", R"({"size": [64, 64]})", where + ": \"draw\" must be a non-empty array of module names"},
        render_case{"unknown_key", R"({"draw": ["blobs"], "sise": [64, 64]})",
                    where + ": unknown key \"sise\" (known: size, draw, camera, clear)"},
        render_case{"bad_camera", R"({"draw": ["blobs"], "camera": {"distance": 0}})",
                    where + ".camera: distance must be a finite number greater than 0 (got 0)"},
        render_case{"bad_clear", R"({"draw": ["blobs"], "clear": [0, 0, 2]})",
                    where + ": \"clear\" must be 3 or 4 numbers from 0 to 1"},
        render_case{"not_an_object", R"("blobs")",
                    where + ": must be an object {\"draw\": [\"module\", ...], \"size\": [256, 256], ...}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
