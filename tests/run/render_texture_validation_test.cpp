// A render texture that cannot be drawn is refused when the file is read:
// one line naming the texture input and what is wrong, status 2, nothing
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "run/graph_command.h"
#include "run/graph_runner.h"
#include "run/render_pass_order.h"

namespace {

// `name` becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores.
struct render_case {
    const char* name;
    std::string render;   // the "render" object of sprites.texture
    std::string message;  // a part of the one line expected
    // Goes between blobs and sprites, so each module in it must end in a comma. It also moves
    // sprites' index in the expected message: 1 without it, 2 after one module, 3 after two.
    std::string more_modules = "";
};

// gtest finds this through the argument's namespace and prints the case's name with it, in place
// of the struct's raw bytes.
void PrintTo(const render_case& c, std::ostream* os) { *os << c.name; }

// `render` is pasted in as raw JSON, so a case can also put something other than an object there,
// such as the string "blobs".
std::string graph_of(const render_case& c) {
    return R"({"modules": [
      {"name": "blobs", "library": "mesh.generators.blobs", "module": 0},)" + c.more_modules + R"(
      {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"render": )" + c.render + R"(}}}]})";
}

// The same directory for every case, which is why the test clears it before it runs.
std::string output_dir() { return std::string(QEL_BINARY_DIR) + "/tests/run/render_validation_out"; }

class RenderTextureValidation : public ::testing::TestWithParam<render_case> {};

TEST_P(RenderTextureValidation, OneLineNamesTheTextureAndNothingIsWritten) {
    const render_case& c = GetParam();
    std::filesystem::remove_all(output_dir());  // what a failed earlier run left
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings.emplace_back("--out", output_dir());
    std::ostringstream out, err;
    EXPECT_EQ(qel_host::run_graph_text(graph_of(c), "g.json", "unused", options, out, err), qel_host::run_invalid);
    const std::string text = err.str();
    // The prefix before the message and the newline after it pin the line from "qel-host:" to its
    // end, so extra words after the expected ones fail too.
    EXPECT_NE(text.find("qel-host: g.json: " + c.message + "\n"), std::string::npos)
        << "expected: " << c.message << "\ngot:\n" << text;
    // The count guards against follow-on errors: one mistake in the file must not be reported as
    // two problems.
    EXPECT_NE(text.find("1 problem; nothing was run or written"), std::string::npos) << text;
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(output_dir()));
}

// Modules are counted from 0: blobs is 0, so sprites is 1 when the case adds no modules.
const std::string where = R"(modules[1] "sprites": inputs.texture: render)";
// With the renderer "a" put in before it, sprites moves on to index 2.
const std::string where_after_a = R"(modules[2] "sprites": inputs.texture: render)";
// Ends where the refused value follows. The host writes that value back as JSON without spaces, so
// [0, 256] in the file is expected as [0,256].
const std::string size_rule = "\"size\" must be [width, height], each a power of two from 1 to 4096 (e.g. [256, 256]), got ";

// A second sprite renderer "a" whose texture draws `drawn`.
std::string renderer_a_drawing(const std::string& drawn) {
    // The comma at the end fits the place of more_modules in graph_of, or another module written
    // after it.
    return R"({"name": "a", "library": "renderers.particlesystems.sprites", "module": 0,
               "inputs": {"texture": {"render": {"draw": [")" + drawn + R"("]}}}},)";
}

// In both cycle cases the path starts at "a", the earliest module of the cycle, while the line
// points at sprites, whose texture closes the loop by drawing "a". The size cases take the limits
// apart: 8192 is a power of two but above 4096, while 300 is in range but no power of two.
INSTANTIATE_TEST_SUITE_P(
    Problems, RenderTextureValidation,
    ::testing::Values(
        render_case{"unknown_module", R"({"draw": ["blobs", "ghost"]})", where + ".draw: no module named 'ghost'"},
        render_case{"draws_its_own_module", R"({"draw": ["sprites"]})",
                    where + ".draw: 'sprites' is the module that uses this texture; a texture cannot show itself while "
                            "it is drawn"},
        render_case{"cycle_through_another_texture", R"({"draw": ["a"]})",
                    where_after_a + ".draw: the render textures form a cycle, a -> sprites -> a "
                    "(each module's texture draws the next; a texture cannot show itself while it is drawn)",
                    renderer_a_drawing("sprites")},
        render_case{"cycle_of_three_named_from_its_earliest_module", R"({"draw": ["a"]})",
                    R"(modules[3] "sprites": inputs.texture: render.draw: the render textures form a cycle, )"
                    "a -> b -> sprites -> a "
                    "(each module's texture draws the next; a texture cannot show itself while it is drawn)",
                    renderer_a_drawing("b") + R"({"name": "b", "library": "renderers.particlesystems.sprites", "module": 0,
               "inputs": {"texture": {"render": {"draw": ["sprites"]}}}},)"},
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

// A texture is captured after the textures of the modules it draws, whatever
// the file's order: "outer" shows "inner", whose own texture shows the blobs.
TEST(RenderTextureOrder, EachTextureComesAfterTheTexturesOfTheModulesItDraws) {
    // Shared by the parser and the ordering, so it has to be empty after parsing for the order to
    // mean anything.
    qel_host::problem_list problems;
    // The file lists the modules against the order needed: outer is 0 and inner, which must be
    // captured first, is 2.
    const qel_host::graph_file file = qel_host::parse_graph_file(R"({"modules": [
      {"name": "outer", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"render": {"draw": ["inner"]}}}},
      {"name": "plain", "library": "renderers.particlesystems.sprites", "module": 0},
      {"name": "inner", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"render": {"draw": ["blobs"]}}}},
      {"name": "blobs", "library": "mesh.generators.blobs", "module": 0}]})",
                                                                   problems);
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    const std::vector<qel_host::render_texture_ref> order = qel_host::render_texture_order(file, problems);
    // "plain" has no render texture and so takes no place in the order. An ASSERT, because the
    // next lines index the result.
    ASSERT_EQ(order.size(), 2u);
    // `module` is the index in the file's list: inner (2) is captured before outer (0), which
    // shows it.
    EXPECT_EQ(order[0].module, 2u);
    EXPECT_EQ(order[1].module, 0u);
}

// Render textures cost memory whatever their size: a file asking for more
// than the texture budget is refused before anything is made, in one line,
// however many textures it names; --texture-memory moves the budget.
TEST(RenderTextureBudget, AGraphOverTheTextureMemoryIsRefusedBeforeAnythingIsMade) {
    std::string renderers;
    // These textures have only 2000 pixels between them, so the refusal must come from a cost
    // counted for each texture, not from their area. Each entry opens with a comma because it
    // follows blobs.
    for (int i = 0; i < 2000; ++i)
        renderers += R"(,{"name": "s)" + std::to_string(i) +
                     R"(", "library": "renderers.particlesystems.sprites", "module": 0,
                        "inputs": {"texture": {"render": {"size": [1, 1], "draw": ["blobs"]}}}})";
    const std::string many = R"({"modules": [{"name": "blobs", "library": "mesh.generators.blobs", "module": 0})" +
                             renderers + "]}";
    struct budget_case {
        const char* what;
        // A reference, so the strings `many` and `one` have to outlive the cases.
        const std::string& text;
        // nullopt leaves the option unset, so the default budget applies; "0" is a budget that
        // allows nothing.
        std::optional<std::string> budget;
        bool refused;
    };
    // Only the render object matters to graph_of, so the expected message stays empty.
    const std::string one = graph_of(render_case{"one", R"({"size": [64, 64], "draw": ["blobs"]})", ""});
    // The last two cases use the same graph and differ in the budget alone, which shows that the
    // budget causes the refusal and not the graph.
    const budget_case cases[] = {
        {"two thousand 1 x 1 textures, the default budget", many, std::nullopt, true},
        {"one 64 x 64 texture, no memory allowed", one, std::string("0"), true},
        {"one 64 x 64 texture, the default budget", one, std::nullopt, false},
    };
    const std::string budget_dir = std::string(QEL_BINARY_DIR) + "/tests/run/render_budget_out";
    for (const budget_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(budget_dir);
        qel_host::graph_options options;
        options.plugin_directory = QEL_PLUGIN_DIR;
        // One small frame keeps the accepted case quick, as that one really runs; the refused ones
        // stop before drawing.
        options.settings = {{"--out", budget_dir}, {"--frames", "1"}, {"--size", "16x16"}};
        options.texture_memory = c.budget;
        std::ostringstream out, err;
        const int status = qel_host::run_graph_text(c.text, "g.json", "unused", options, out, err);
        if (c.refused) {
            EXPECT_EQ(status, qel_host::run_invalid) << err.str();
            // Only the end of the line is matched, as the amounts before it depend on the case.
            EXPECT_NE(err.str().find("MiB allowed (--texture-memory MiB raises it)"), std::string::npos) << err.str();
            // One problem for the whole file, even when 2000 textures share the blame.
            EXPECT_NE(err.str().find("1 problem; nothing was run or written"), std::string::npos) << err.str();
            EXPECT_FALSE(std::filesystem::exists(budget_dir));
        } else {
            EXPECT_EQ(status, qel_host::run_ok) << err.str();
        }
    }
    // The accepted case comes last and may leave its output behind; this clears it away.
    std::filesystem::remove_all(budget_dir);
}

}  // namespace
