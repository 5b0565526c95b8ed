// Texture inputs from graph files: a PNG named by the file and the soft dot
// reach the sprite renderer as valid GL textures of the host's, and every
// image that cannot be read is refused with one line naming the file, status
// 2 and nothing written. Runs in graph_validation_tests, whose environment
// keeps a GL context current for the whole process.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/parameter_values.h"
#include "render/host_textures.h"
#include "render/image.h"
#include "run/graph_command.h"
#include "run/graph_plan.h"
#include "run/graph_textures.h"

namespace {

namespace fs = std::filesystem;
using namespace qel_host;

// Gives each test its own folder, named after the running test, so it may only be called from
// inside a test body, where current_test_info() is not null. A parameterized test's name contains
// a slash, as in "IsRefused.../missing", so each of its cases gets a nested folder of its own.
fs::path scratch() {
    const fs::path dir = fs::path(QEL_BINARY_DIR) / "tests" / "run" / "texture_scratch" /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clearing happens before the test and not after it, so leftovers of an earlier run cannot
    // satisfy or spoil a check, and the files of a failed run stay on disk to look at.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// 4 x 2 pixels, each row its own colour (top red, bottom blue).
rgba_image two_row_image() {
    rgba_image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = image.at(x, y);
            // Top to bottom the rows come out as (255,0,0), (0,60,0), (0,120,0) and (0,180,255),
            // all opaque. No two rows match, so an upload that flips the image shows up in the
            // texels.
            p[0] = y == 0 ? 255 : 0;
            p[1] = uint8_t(60 * y);
            p[2] = y == 3 ? 255 : 0;
            p[3] = 255;
        }
    return image;
}

// Takes raw JSON for the texture input of "sprites"; an empty string leaves out the whole "inputs"
// object. The module order matters to callers: index 1 is "sprites" and index 2 is "plain", which
// has neither inputs nor a connection.
std::string sprites_graph(const std::string& texture_value) {
    return R"({"modules": [
      {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
      {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0)" +
           (texture_value.empty() ? std::string() : ", \"inputs\": {\"texture\": " + texture_value + "}") + R"(},
      {"name": "plain", "library": "renderers.particlesystems.sprites", "module": 0}],
     "connections": [{"from": "emitter.particlesystem", "to": "sprites.particlesystem"}]})";
}

// Takes the module's position in the graph file and maps it through instance_of to the built
// instance. The cast is unchecked, so the module must have an input called "texture" of the
// texture type.
const qel_texture* texture_input(built_graph& built, size_t file_index) {
    module_instance& m = built.graph->instance(built.instance_of[file_index]);
    return static_cast<qel_param_texture*>(m.input("texture"))->value_address();
}

TEST(GraphTextures, APngAndTheSoftDotReachTheRendererAsTheHostsGlTextures) {
    const fs::path dir = scratch();
    fs::create_directories(dir / "textures");
    write_png((dir / "textures" / "rows.png").string(), two_row_image());
    problem_list problems;
    const graph_file file = parse_graph_file(sprites_graph(R"({"image": "textures/rows.png"})"), problems);
    const texture_images images = read_texture_images(file, dir.string(), problems);
    const graph_plan plan = resolve_graph(file, QEL_PLUGIN_DIR, problems);
    // Parsing, image reading and resolving share one problem list, so this single check covers all
    // three. The message is evaluated only on failure, when the list has a first line to show.
    ASSERT_TRUE(problems.empty()) << problems.lines().front();

    // The GL names are copied out of the block because the textures and the graph are gone by the
    // time the last checks need them.
    uint32_t image_name = 0, dot_name = 0;
    {
        // Declared before the graph so that it is destroyed after it: the renderer inputs point at
        // textures that must outlive their users.
        const graph_textures textures(images);
        built_graph built = build_graph(file, plan, QEL_PLUGIN_DIR);
        give_texture_inputs(file, built, textures);

        const qel_texture* from_file = texture_input(built, 1);
        ASSERT_NE(from_file, nullptr);
        EXPECT_TRUE(from_file->is_valid);
        EXPECT_EQ(from_file->gl_target, GLenum(GL_TEXTURE_2D));
        ASSERT_NE(from_file->transform, nullptr);
        EXPECT_EQ(from_file->transform->previous, nullptr);
        EXPECT_EQ(from_file->render_target, nullptr);
        EXPECT_TRUE(from_file->label.equals("textures/rows.png"));
        EXPECT_EQ(from_file->image_width, 4.0f);
        image_name = from_file->gl_name;
        ASSERT_TRUE(glIsTexture(image_name));

        // The image's top row is the texture's top (t near 1): GL's last row.
        uint8_t texels[4 * 4 * 4];
        // glGetTexImage reads whatever is bound, hence the bind just before. The buffer holds 4 x
        // 4 texels of 4 bytes; a row is 16 bytes, which GL's default pack alignment of 4 leaves
        // without padding.
        glBindTexture(GL_TEXTURE_2D, image_name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Byte 3 * 16 + 0 = 48 is the red channel of the first texel in the last GL row; byte 2
        // below is the blue channel of the first texel in the first.
        EXPECT_EQ(texels[3 * 16 + 0], 255) << "the last GL row is the image's top (red) row";
        EXPECT_EQ(texels[0 * 16 + 2], 255) << "the first GL row is the image's bottom (blue) row";

        // Given nothing and fed by no connection: the soft dot.
        const qel_texture* unset = texture_input(built, 2);
        ASSERT_NE(unset, nullptr);
        EXPECT_TRUE(unset->is_valid);
        EXPECT_EQ(unset->gl_name, textures.soft_dot().gl_name);
        EXPECT_TRUE(unset->label.equals("soft_dot"));
        dot_name = unset->gl_name;
        EXPECT_NE(dot_name, image_name);
        // One frame runs with both textures in place, and the modules are released while the
        // textures still exist.
        built.graph->run_frame(0.1f);
        built.graph->release_all();
    }
    EXPECT_FALSE(glIsTexture(image_name)) << "unloaded with the run";
    EXPECT_FALSE(glIsTexture(dot_name));
}

TEST(GraphTextures, TheSoftDotIsOpaqueInTheMiddleAndClearAtTheEdge) {
    const rgba_image dot = soft_dot_image();
    ASSERT_EQ(dot.width, soft_dot_side);
    const int m = soft_dot_side / 2;
    // Channel 3 is alpha, the only channel that shapes the dot.
    EXPECT_GE(dot.at(m, m)[3], 250);
    EXPECT_EQ(dot.at(0, 0)[3], 0);          // a corner, outside the circle
    EXPECT_EQ(dot.at(0, m)[3], 0);          // the edge of the circle
    EXPECT_LT(dot.at(m / 2, m)[3], dot.at(m, m)[3]);  // falls toward the edge
    // Pixel x mirrors to side - 1 - x. With a side of 64, for example, m / 2 is 16 and its mirror
    // is 47.
    EXPECT_EQ(dot.at(m / 2, m)[3], dot.at(soft_dot_side - 1 - m / 2, m)[3]);  // round
    // Sampled halfway to the edge, where alpha has already dropped, to show that the fade leaves
    // the colour alone.
    EXPECT_EQ(dot.at(m, m / 2)[0], 255);    // white throughout
}

// One way for an image to be unreadable, with the text expected after the path. An empty reason
// matches only as far as the colon after the path.
struct image_case {
    const char* name;
    enum { no_file, text_file, cut_png } file;
    const char* reason;  // after "cannot read PATH: "
};

// A real PNG cut short in the middle of its image data.
void write_cut_png(const fs::path& path) {
    write_png(path.string(), soft_dot_image());
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy the bytes unformatted, whitespace included. Everything is in
    // memory before the same path is reopened and truncated.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The first half keeps the PNG signature, so the file still looks like a PNG and the failure
    // comes later, while it is being decoded. The temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const image_case& c, std::ostream* os) { *os << c.name; }

class BadTextureImage : public ::testing::TestWithParam<image_case> {};

TEST_P(BadTextureImage, IsRefusedWithOneLineNamingTheFileAndNothingIsWritten) {
    const image_case& c = GetParam();
    const fs::path dir = scratch();
    // The no_file case matches neither condition, so the folder stays empty and the image is
    // missing.
    if (c.file == image_case::text_file) std::ofstream(dir / "spark.png") << "a texture, honestly\n";
    if (c.file == image_case::cut_png) write_cut_png(dir / "spark.png");
    graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.graph_directory = dir.string();
    // The output folder lies inside the freshly emptied scratch folder, so its existence
    // afterwards can only come from this run.
    options.settings = {{"--out", (dir / "frames").string()}};
    std::ostringstream out, err;
    EXPECT_EQ(run_graph_text(sprites_graph(R"({"image": "spark.png"})"), "g.json", "unused", options, out, err),
              run_invalid);
    const std::string expected = "qel-host: g.json: modules[1] \"sprites\": inputs.texture: cannot read " +
                                 (dir / "spark.png").string() + ": " + c.reason;
    EXPECT_NE(err.str().find(expected), std::string::npos) << "expected: " << expected << "\ngot:\n" << err.str();
    // The count shows that one bad image is reported once and causes no follow-on problems.
    EXPECT_NE(err.str().find("1 problem; nothing was run or written"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists(dir / "frames"));
}

// The last argument turns each case name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, BadTextureImage,
    ::testing::Values(image_case{"missing", image_case::no_file, "No such file or directory"},
                      image_case{"not_an_image", image_case::text_file, "not a PNG file"},
                      image_case{"corrupt", image_case::cut_png, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphTextures, EveryBadImageIsListedWithTheOtherProblems) {
    const fs::path dir = scratch();
    std::ofstream(dir / "text.png") << "not an image";
    const std::string text = R"({"modules": [
      {"name": "a", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"image": "gone.png"}}},
      {"name": "b", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": {"image": "text.png"}, "sise": 2}}]})";
    graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.graph_directory = dir.string();
    options.settings = {{"--out", (dir / "frames").string()}};
    std::ostringstream out, err;
    EXPECT_EQ(run_graph_text(text, "g.json", "unused", options, out, err), run_invalid);
    // Both messages are searched for as substrings, so other lines and their order do not matter.
    // Finding both shows that the first unreadable image does not stop the second from being
    // tried.
    EXPECT_NE(err.str().find("modules[0] \"a\": inputs.texture: cannot read " + (dir / "gone.png").string()),
              std::string::npos) << err.str();
    EXPECT_NE(err.str().find("modules[1] \"b\": inputs.texture: cannot read " + (dir / "text.png").string()),
              std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "frames"));
}


// One image named many ways is one file: read once, uploaded once, and the
// same texture for every name.
TEST(GraphTextures, OneFileNamedManyWaysIsReadAndUploadedOnce) {
    const fs::path dir = scratch();
    // The folder must exist, because "sub/../a.png" is resolved by walking through it.
    fs::create_directories(dir / "sub");
    write_png((dir / "a.png").string(), two_row_image());
    fs::create_symlink(dir / "a.png", dir / "link.png");
    const char* names[] = {"a.png", "./a.png", "././a.png", "sub/../a.png", "link.png"};
    // The length of the text so far serves as the module name's suffix. It grows with each module,
    // so the names start at "m0" and never repeat.
    std::string modules;
    for (const char* name : names)
        modules += std::string(modules.empty() ? "" : ",") + R"({"name": "m)" + std::to_string(modules.size()) +
                   R"(", "library": "renderers.particlesystems.sprites", "module": 0, "inputs": {"texture": {"image": ")" +
                   name + R"("}}})";
    problem_list problems;
    const graph_file file = parse_graph_file(R"({"modules": [)" + modules + "]}", problems);
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    const texture_images images = read_texture_images(file, dir.string(), problems);
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    // Five written paths lead to one stored image; each spelling keeps its own entry in
    // by_written_path, so a lookup can use the path exactly as the graph wrote it.
    EXPECT_EQ(images.images.size(), 1u);
    EXPECT_EQ(images.by_written_path.size(), std::size(names));

    const graph_textures textures(images);
    const qel_texture* first = nullptr;
    for (const char* name : names) {
        const qel_texture& t = textures.for_source(texture_source{texture_source::kind::image, name, {}});
        if (!first) first = &t;
        // Comparing addresses is stricter than comparing GL names: every spelling must return the
        // very same texture object.
        EXPECT_EQ(&t, first) << name;
    }
}

// A path of megabytes is named by its start and its length, on a line of
// ordinary length.
TEST(GraphTextures, ATexturePathOfMegabytesGivesALineOfOrdinaryLength) {
    const fs::path dir = scratch();
    graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.graph_directory = dir.string();
    options.settings = {{"--out", (dir / "frames").string()}};
    // 10 * 1024 * 1024 is 10485760 characters, far beyond what a file name can hold, so the read
    // must fail.
    const std::string path(10 * 1024 * 1024, 'p');
    std::ostringstream out, err;
    EXPECT_EQ(run_graph_text(sprites_graph(R"({"image": ")" + path + R"("})"), "g.json", "unused", options, out, err),
              run_invalid);
    // The limit covers all the error output, so the path cannot have been echoed in full. The
    // failure message is cut to 2000 characters too, so a failing run does not flood the log.
    EXPECT_LT(err.str().size(), 2000u) << err.str().substr(0, 2000);
    EXPECT_NE(err.str().find("bytes)"), std::string::npos) << err.str().substr(0, 2000);
}

}  // namespace
