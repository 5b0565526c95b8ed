// cmake --install into a temporary prefix, then, with nothing of the build
// or source folders on any path (a clean environment, another working
// folder): qel-host finds its plug-ins and example graphs under the prefix,
// the demo and an example run, and a plug-in written out of tree
// (docs/example_plugin) builds with find_package(qel) against the prefix
// and passes qel-host validate, as the project's own libraries do; its
// module with a texture input links qel::texture_gl and draws the texture it
// is given. Each plug-in's reference file stands beside it, installed and
// packaged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "built_plugins.h"
#include "command_output.h"
#include "render/image.h"

namespace {

namespace fs = std::filesystem;


std::string quoted(const std::string& s) { return "'" + s + "'"; }

class InstalledTree : public ::testing::Test {
protected:
    fs::path root, prefix, work;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qel_install_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        prefix = root / "prefix";
        work = root / "work";
        fs::create_directories(work);
        const command_output installed = run_command(std::string(QEL_CMAKE_COMMAND) + " --install " + quoted(QEL_BINARY_DIR) +
                                         " --prefix " + quoted(prefix.string()));
        ASSERT_EQ(installed.status, 0) << installed.out;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A command in `work`, with only the system's PATH and the display.
    std::string clean(const std::string& command) const {
        std::string env = "env -i PATH=/usr/bin:/bin HOME=" + quoted(work.string());
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* v = std::getenv(name)) env += std::string(" ") + name + "=" + quoted(v);
        return "cd " + quoted(work.string()) + " && " + env + " " + command;
    }
    std::string host() const { return quoted((prefix / "bin/qel-host").string()); }

    // docs/example_plugin configured with find_package(qel) against the
    // prefix and built; its plug-ins folder.
    fs::path build_example() const {
        const fs::path build = root / "example_build";
        const std::string cmake = quoted(QEL_CMAKE_COMMAND);
        const command_output configured =
            run_command(clean(cmake + " -S " + quoted(std::string(QEL_SOURCE_DIR) + "/docs/example_plugin") + " -B " +
                              quoted(build.string()) + " -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=" +
                              quoted(QEL_CXX_COMPILER) + " -DCMAKE_PREFIX_PATH=" + quoted(prefix.string())));
        EXPECT_EQ(configured.status, 0) << configured.out;
        const command_output built = run_command(clean(cmake + " --build " + quoted(build.string())));
        EXPECT_EQ(built.status, 0) << built.out;
        return build / "plugins";
    }

    void write_file(const fs::path& path, const char* text) const {
        std::ofstream(path) << text;
    }
};

bool mentions_build_or_sources(const std::string& text) {
    return text.find(QEL_BINARY_DIR) != std::string::npos || text.find(QEL_SOURCE_DIR) != std::string::npos;
}

TEST_F(InstalledTree, QelHostRunsTheDemoAndAnExampleFromThePrefixAlone) {
    const command_output list = run_command(clean(host() + " list"));
    EXPECT_EQ(list.status, 0) << list.out;
    const std::string plugins = (prefix / "lib/qel/plugins").string();
    EXPECT_NE(list.out.find("plug-in path: " + plugins + "\n"), std::string::npos) << list.out;
    for (const std::string& library : built_plugins()) {
        EXPECT_NE(list.out.find(library + " ("), std::string::npos) << library << "\n" << list.out;
        EXPECT_TRUE(fs::exists(plugins + "/" + library + ".reference.json")) << library;
    }
    // The sentences come from the installed reference files.
    EXPECT_NE(list.out.find("          Wind velocity, in distance per second of frame time.\n"), std::string::npos)
        << list.out;
    EXPECT_FALSE(mentions_build_or_sources(list.out)) << list.out;

    const command_output demo = run_command(clean(host() + " demo --frames 2 --size 64x64 --out demo"));
    EXPECT_EQ(demo.status, 0) << demo.out;
    EXPECT_TRUE(fs::exists(work / "demo/frame_0001.png")) << demo.out;
    EXPECT_EQ(demo.out.find("is not built"), std::string::npos) << demo.out;  // every library of the demo found

    const fs::path example = prefix / "share/qel/examples/shapes.json";
    ASSERT_TRUE(fs::exists(example));
    const command_output shapes = run_command(clean(host() + " run " + quoted(example.string()) + " --frames 2 --size 64x64"));
    EXPECT_EQ(shapes.status, 0) << shapes.out;
    EXPECT_TRUE(fs::exists(work / "out/shapes/frame_0001.png")) << shapes.out;
    EXPECT_FALSE(mentions_build_or_sources(demo.out + shapes.out)) << demo.out << shapes.out;
}

TEST_F(InstalledTree, APluginBuiltOutOfTreeWithFindPackagePassesValidate) {
    const fs::path plugins = build_example();
    ASSERT_FALSE(HasFailure());
    const fs::path build = plugins.parent_path();
    const std::string cmake = quoted(QEL_CMAKE_COMMAND);

    const fs::path triangle = plugins / "mesh.generators.triangle.so";
    EXPECT_TRUE(fs::exists(plugins / "mesh.generators.triangle.reference.json"));
    const std::string installed = (prefix / "lib/qel/plugins").string();
    const command_output validated = run_command(clean(host() + " validate " + quoted(triangle.string()) + " " + installed +
                                           "/mesh.generators.shapes.so " + installed + "/mesh.generators.blobs.so " +
                                           installed + "/particlesystems.generators.fountain.so " + installed +
                                           "/renderers.particlesystems.sprites.so"));
    EXPECT_EQ(validated.status, 0) << validated.out;
    EXPECT_NE(validated.out.find(triangle.string() + ": ok"), std::string::npos) << validated.out;

    // The new library is found through QEL_PLUGIN_PATH, beside the installed ones.
    write_file(work / "triangle.json",
               R"({"modules": [{"name": "tri", "library": "mesh.generators.triangle", "module": "mesh;generators;triangle"},
                   {"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"}],
                  "run": {"frames": 2, "width": 64, "height": 64}})");
    const command_output ran = run_command(clean("QEL_PLUGIN_PATH=" + quoted(plugins.string()) + " " + host() +
                                     " run triangle.json"));
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("tri (mesh;generators;triangle): mesh = mesh: 3 vertices, 1 faces"), std::string::npos)
        << ran.out;

    // Installed, the plug-in and its reference land beside the project's own,
    // where the installed qel-host finds both.
    const command_output example_installed =
        run_command(clean(cmake + " --install " + quoted(build.string()) + " --prefix " + quoted(prefix.string())));
    ASSERT_EQ(example_installed.status, 0) << example_installed.out;
    EXPECT_TRUE(fs::exists(prefix / "lib/qel/plugins/mesh.generators.triangle.so"));
    EXPECT_TRUE(fs::exists(prefix / "lib/qel/plugins/mesh.generators.triangle.reference.json"));
    const command_output listed = run_command(clean(host() + " list"));
    EXPECT_NE(listed.out.find("mesh.generators.triangle (2 modules)  from " + installed), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("      One upright triangle in the plane z = 0"), std::string::npos) << listed.out;
}

// The example's textured quad links the installed qel::texture_gl and, in a
// run, binds the image it is given: the upper half of the square shows the
// image's upper (red) half and the lower half its lower (blue) half. A quad
// drawn without its texture would be white, one drawn upside down blue above.
TEST_F(InstalledTree, APluginModuleWithATextureInputDrawsItsTextureFromThePrefixAlone) {
    const fs::path plugins = build_example();
    ASSERT_FALSE(HasFailure());
    const std::string path = "QEL_PLUGIN_PATH=" + quoted(plugins.string()) + " ";

    const command_output listed = run_command(clean(path + host() + " list"));
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("  [1] renderers;textures;quad  (render)\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("      in  texture : texture\n"), std::string::npos) << listed.out;

    qel_host::rgba_image picture(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = picture.at(x, y);
            p[y < 32 ? 0 : 2] = 255;
            p[3] = 255;
        }
    qel_host::write_png((work / "red_over_blue.png").string(), picture);
    write_file(work / "quad.json",
               R"({"modules": [{"name": "quad", "library": "mesh.generators.triangle", "module": "renderers;textures;quad",
                                "inputs": {"size": 2, "texture": {"image": "red_over_blue.png"}}}],
                   "run": {"frames": 2, "width": 64, "height": 64,
                           "camera": {"distance": 4, "azimuth": 0, "elevation": 0}}})");
    const command_output ran = run_command(clean(path + host() + " run quad.json"));
    ASSERT_EQ(ran.status, 0) << ran.out;
    const fs::path frame = work / "out/quad/frame_0001.png";
    ASSERT_TRUE(fs::exists(frame)) << ran.out;
    const qel_host::rgba_image drawn = qel_host::read_png(frame.string());
    const uint8_t* above = drawn.at(32, 22);
    const uint8_t* below = drawn.at(32, 42);
    EXPECT_GT(above[0], 200);
    EXPECT_LT(above[2], 60);
    EXPECT_LT(below[0], 60);
    EXPECT_GT(below[2], 200);
}

// Without CMake: the example plug-in compiled and linked by hand with the
// flags the installed qel-texture-gl.pc (which requires qel.pc) gives,
// validated like the CMake-built one; --no-undefined shows that the texture's
// GL part and everything it calls are on the link line.
TEST_F(InstalledTree, APluginBuiltWithPkgConfigPassesValidate) {
    const std::string sources = std::string(QEL_SOURCE_DIR) + "/docs/example_plugin";
    const std::string pkg_config = "PKG_CONFIG_PATH=" + quoted((prefix / "lib/pkgconfig").string()) + " pkg-config";
    const fs::path triangle = work / "mesh.generators.triangle.so";
    const command_output built = run_command(clean(
        "sh -c " + quoted(quoted(QEL_CXX_COMPILER) + " -shared -fPIC -O2 $(" + pkg_config +
                          " --cflags qel-texture-gl) " + sources + "/triangle.cpp " + sources + "/textured_quad.cpp " +
                          sources + "/plugin.cpp -o " + triangle.string() + " $(" + pkg_config +
                          " --libs qel-texture-gl) -Wl,--no-undefined -Wl,--version-script=$(" + pkg_config +
                          " --variable=exports_map qel)")));
    ASSERT_EQ(built.status, 0) << built.out;
    for (const char* package : {"qel", "qel-texture-gl"}) {
        const command_output version = run_command(clean(pkg_config + " --modversion " + package));
        EXPECT_EQ(version.out, std::string(QEL_PROJECT_VERSION) + "\n") << package;
    }
    const command_output validated = run_command(clean(host() + " validate " + quoted(triangle.string())));
    EXPECT_EQ(validated.status, 0) << validated.out;
    EXPECT_NE(validated.out.find(triangle.string() + ": ok"), std::string::npos) << validated.out;
}

// The licence travels with the documents, and the installed README's links
// name the documents beside it, not the source tree's docs/ folder.
TEST_F(InstalledTree, TheLicenceAndAReadmeWhoseLinksResolveAreInstalled) {
    const fs::path doc = prefix / "share/doc/qel";
    EXPECT_TRUE(fs::exists(doc / "LICENSE"));
    EXPECT_TRUE(fs::exists(doc / "copyright"));
    std::ifstream readme(doc / "README.md");
    const std::string text((std::istreambuf_iterator<char>(readme)), {});
    ASSERT_FALSE(text.empty());
    size_t links = 0;
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
        if (target.find("://") != std::string::npos || target[0] == '#') continue;
        ++links;
        EXPECT_TRUE(fs::exists(doc / target)) << target;
    }
    EXPECT_GT(links, 0u);
}

TEST_F(InstalledTree, TheDebianPackageHoldsTheSameTreeUnderUsr) {
    const fs::path cpack = fs::path(QEL_CMAKE_COMMAND).parent_path() / "cpack";
    const command_output packed = run_command("cd " + quoted(QEL_BINARY_DIR) + " && " + quoted(cpack.string()) + " -G DEB -B " +
                                  quoted((root / "package").string()));
    ASSERT_EQ(packed.status, 0) << packed.out;
    const command_output contents = run_command("dpkg-deb -c " + quoted((root / "package").string()) + "/qel_*_amd64.deb");
    ASSERT_EQ(contents.status, 0) << contents.out;
    for (const char* file : {"./usr/bin/qel-host", "./usr/lib/qel/plugins/mesh.generators.shapes.so",
                             "./usr/lib/qel/plugins/mesh.generators.shapes.reference.json",
                             "./usr/lib/qel/plugins/renderers.particlesystems.sprites.so",
                             "./usr/lib/cmake/qel/qelConfig.cmake", "./usr/include/qel/module.h",
                             "./usr/share/qel/examples/shapes.json", "./usr/share/doc/qel/writing_a_plugin.md",
                             "./usr/share/doc/qel/copyright", "./usr/share/doc/qel/LICENSE",
                             "./usr/lib/pkgconfig/qel.pc", "./usr/lib/qel/libqel_framework.a",
                             // what a plug-in that draws with textures builds with
                             "./usr/lib/qel/libqel_texture_gl.a", "./usr/lib/qel/libqel_window_gl.a",
                             "./usr/include/qel/texture/texture.h",
                             "./usr/include/qel/texture/render_texture/render_texture.h",
                             "./usr/lib/cmake/qel/qelTargets.cmake", "./usr/lib/pkgconfig/qel-texture-gl.pc",
                             "./usr/share/doc/qel/example_plugin/textured_quad.cpp"})
        EXPECT_NE(contents.out.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << contents.out;
    const command_output info = run_command("dpkg-deb -f " + quoted((root / "package").string()) + "/qel_*_amd64.deb Depends");
    EXPECT_NE(info.out.find("libglew"), std::string::npos) << info.out;  // found from the binaries
    // What a headless run needs: its own display server and the software driver.
    const command_output recommends =
        run_command("dpkg-deb -f " + quoted((root / "package").string()) + "/qel_*_amd64.deb Recommends");
    for (const char* package : {"xvfb", "libgl1-mesa-dri"})
        EXPECT_NE(recommends.out.find(package), std::string::npos) << recommends.out;
    // What find_package(qel) needs for qel::texture_gl, beside the compiler.
    const command_output suggests =
        run_command("dpkg-deb -f " + quoted((root / "package").string()) + "/qel_*_amd64.deb Suggests");
    for (const char* package : {"libglew-dev", "libglu1-mesa-dev", "libx11-dev"})
        EXPECT_NE(suggests.out.find(package), std::string::npos) << suggests.out;
}

}  // namespace
