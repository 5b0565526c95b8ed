// Loading plug-ins: what is found, what is refused, and the one line that
// says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/host_error.h"
#include "core/plugin_library.h"
#include "scratch_dir.h"

namespace {

using namespace qel_host;

const std::string fixture_dir = HOST_FIXTURE_PLUGIN_DIR;

// The message of the host_error that `open` raises.
std::string open_error(const std::string& dir, const std::string& name) {
    // Only a host_error counts as the expected refusal; any other exception leaves this function
    // and fails the test. If the plug-in opens, the failure is recorded and the empty text makes
    // the callers' searches fail too.
    try {
        plugin_library::open(dir, name);
    } catch (const host_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "opening '" << name << "' in " << dir << " succeeded";
    return {};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PluginLibrary, OpensAPluginAndResolvesBothEntryPoints) {
    auto lib = plugin_library::open(fixture_dir, "faulty_modules");
    EXPECT_EQ(lib->name(), "faulty_modules");
    EXPECT_EQ(lib->path(), fixture_dir + "/faulty_modules.so");
    // The count comes from the plug-in's own code, so this also shows that the resolved entry
    // point can be called.
    EXPECT_EQ(lib->module_count(), 8);
    EXPECT_NE(lib->get_num_modules_entry(), nullptr);
    EXPECT_NE(lib->create_new_module_entry(), nullptr);
}

TEST(PluginLibrary, MissingFileSaysWhichFileAndWhatToDo) {
    scratch_dir dir;
    const std::string e = open_error(dir.str(), "mesh.generators.shapes");
    EXPECT_TRUE(contains(e, "not found")) << e;
    EXPECT_TRUE(contains(e, dir.str() + "/mesh.generators.shapes.so")) << e;
    EXPECT_TRUE(contains(e, "--plugins")) << e;
    // The message has to fit on one line, so it may hold no line break.
    EXPECT_FALSE(contains(e, "\n"));
    // The suffix is added to the name, so "x.so" would mean a file x.so.so; the message tells the
    // user to leave it out.
    EXPECT_TRUE(contains(open_error(dir.str(), "x.so"), "without '.so'"));
}

TEST(PluginLibrary, FileTheDynamicLoaderRejectsIsReportedWithItsReason) {
    scratch_dir dir;
    // The file exists, so the check for a missing file passes and the dynamic loader is the one to
    // refuse it.
    dir.write("x.so", "this is text, not a shared object\n");
    const std::string e = open_error(dir.str(), "x");
    EXPECT_TRUE(contains(e, "plug-in 'x' cannot be loaded: ")) << e;
    EXPECT_TRUE(contains(e, dir.str() + "/x.so")) << e;  // dlerror names the file
    EXPECT_TRUE(contains(e, "rebuild it")) << e;
    EXPECT_FALSE(contains(e, "\n"));
}

TEST(PluginLibrary, SharedObjectWithoutCreateNewModuleIsNotAModuleLibrary) {
    const std::string e = open_error(fixture_dir, "no_create_export");
    EXPECT_TRUE(contains(e, "does not export create_new_module")) << e;
    // The entry point is looked up by its plain name. A C++ function without extern "C" is
    // exported under a mangled name and would not be found.
    EXPECT_TRUE(contains(e, "extern \"C\"")) << e;
}

class RefusedNames : public ::testing::TestWithParam<const char*> {};

// The message must be the one about the name, not "not found": that shows the name was judged
// before a path was tried.
TEST_P(RefusedNames, NeverReachTheFileSystem) {
    EXPECT_FALSE(is_plain_library_name(GetParam()));
    EXPECT_TRUE(contains(open_error(fixture_dir, GetParam()), "is not a plug-in name"));
}

// Besides separators and the empty name, two dots in a row are refused anywhere, so "a..b" fails
// although it could not leave the directory.
INSTANTIATE_TEST_SUITE_P(Table, RefusedNames,
                         ::testing::Values("", "../x", "a/b", "/tmp/x", "..", "a..b", "plugins/../x", "./x"));

// Single dots are ordinary characters in a name, also at the start.
TEST(PluginLibrary, PlainNamesAreAccepted) {
    for (const char* name : {"mesh.generators.shapes", "renderers.particlesystems.sprites", "x", ".hidden"})
        EXPECT_TRUE(is_plain_library_name(name)) << name;
}

TEST(PluginLibrary, NameCannotLoadAPluginOutsideTheDirectory) {
    // root/x.so is a real plug-in; root/plugins is the plug-in directory.
    scratch_dir root;
    // A copy of a plug-in that loads, so the refusal below cannot come from a missing or broken
    // file. The last check opens the same file from its own directory.
    std::filesystem::copy_file(fixture_dir + "/faulty_modules.so", root.path / "x.so");
    std::filesystem::create_directory(root.path / "plugins");
    EXPECT_TRUE(contains(open_error((root.path / "plugins").string(), "../x"), "is not a plug-in name"));
    EXPECT_EQ(plugin_library::open(root.str(), "x")->module_count(), 8);
}

TEST(PluginLibrary, ListsEverySharedObjectOfADirectorySorted) {
    scratch_dir dir;
    dir.write("b.so", "");
    dir.write("a.so", "");
    dir.write("notes.txt", "");
    // A file named only ".so" would leave an empty plug-in name, so it is not listed.
    dir.write(".so", "");
    std::filesystem::create_directory(dir.path / "d.so");
    std::filesystem::create_symlink(dir.path / "a.so", dir.path / "link.so");
    // The files are empty, so listing goes by directory entries and loads nothing. The directory
    // d.so is left out, while a link to a regular file counts.
    EXPECT_EQ(list_plugin_names(dir.str()), (std::vector<std::string>{"a", "b", "link"}));
}

// A missing directory must not look like an empty one, so it raises an error and gives no empty
// list.
TEST(PluginLibrary, ListingAMissingDirectoryIsAnError) {
    scratch_dir dir;
    try {
        list_plugin_names(dir.str() + "/none");
        FAIL();
    } catch (const host_error& e) {
        EXPECT_TRUE(contains(e.what(), "cannot read the plug-in directory")) << e.what();
    }
}

// These two functions take the place of a plug-in's entry points, so a bad count can be tested
// without building a library for it.
int negative_count() { return -1; }
qel_module* no_module(int) { return nullptr; }

TEST(PluginLibrary, NegativeModuleCountIsAnError) {
    auto lib = plugin_library::from_functions("broken", negative_count, no_module);
    // A library with a bad count can still be made; the error comes when the count is asked for. A
    // null entry point, as below, is refused at once.
    EXPECT_THROW(lib->module_count(), host_error);
    EXPECT_THROW(plugin_library::from_functions("half", negative_count, nullptr), host_error);
}

}  // namespace
