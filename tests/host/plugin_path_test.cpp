// The plug-in path: places searched in order, single library files, the
// first of two same-named libraries winning with one warning line, and the
// path qel-host builds from --plugins and QEL_PLUGIN_PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_output.h"
#include "core/host_error.h"
#include "core/plugin_library.h"
#include "core/plugin_path.h"
#include "scratch_dir.h"

namespace {

using namespace qel_host;
namespace fs = std::filesystem;

// Each library in these tests is a copy of this one file under another name, so only file name and
// folder tell them apart: a.so must answer to "a" though its content equals that of b.so.
const std::string faulty_so = std::string(HOST_FIXTURE_PLUGIN_DIR) + "/faulty_modules.so";

// Three folders: first/ holds a and b, second/ holds b and c, empty/ nothing.
struct three_folders {
    // root has to stay the first member: members are initialised in the order they are declared,
    // and the three path strings below are built from root.str().
    scratch_dir root;
    std::string first = root.str() + "/first", second = root.str() + "/second", empty = root.str() + "/empty";
    three_folders() {
        for (const std::string& d : {first, second, empty}) fs::create_directory(d);
        for (const char* name : {"a", "b"}) fs::copy_file(faulty_so, first + "/" + name + ".so");
        // b is the one name in both folders, which makes it the single duplicate the shadowing
        // checks count on.
        for (const char* name : {"b", "c"}) fs::copy_file(faulty_so, second + "/" + name + ".so");
    }
};

TEST(PluginPath, SearchesItsPlacesInOrderAndTheFirstWins) {
    three_folders f;
    plugin_path path;
    path.add(f.empty);
    path.add(f.first);
    path.add(f.second);
    EXPECT_EQ(path.locate("a"), f.first + "/a.so");
    EXPECT_EQ(path.locate("b"), f.first + "/b.so");
    EXPECT_EQ(path.locate("c"), f.second + "/c.so");
    EXPECT_EQ(path.locate("d"), std::nullopt);
    EXPECT_EQ(plugin_library::open(path, "c")->path(), f.second + "/c.so");

    const std::vector<located_library> libs = path.libraries();
    // Four files but three libraries: the two b.so files become one entry, whose path is the
    // winner and whose shadowed list holds the loser. The count is asserted because libs[1] is
    // read next.
    ASSERT_EQ(libs.size(), 3u);
    EXPECT_EQ(libs[1].name, "b");
    EXPECT_EQ(libs[1].path, f.first + "/b.so");
    EXPECT_EQ(libs[1].shadowed, std::vector<std::string>{f.second + "/b.so"});

    const std::vector<std::string> warnings = path.shadowed_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "library 'b' is on the plug-in path more than once: using " + f.first + "/b.so, not " +
                               f.second + "/b.so");
}

TEST(PluginPath, ASingleLibraryFileOffersOneLibraryByItsName) {
    three_folders f;
    // second/ also holds a b.so right beside this file. Naming the file must not bring in its
    // folder, so b comes from first/ although that place was added later.
    plugin_path path(f.second + "/c.so");
    path.add(f.first);
    EXPECT_EQ(path.locate("c"), f.second + "/c.so");
    EXPECT_EQ(path.locate("a"), f.first + "/a.so");
    EXPECT_EQ(path.locate("b"), f.first + "/b.so");  // the file offers only c
    // dlopen looks for a name without a slash in the system's library folders; the ./ in front
    // makes it a path from the working folder.
    EXPECT_EQ(plugin_path("x.so").places(), std::vector<std::string>{"./x.so"});  // never a loader search
}

TEST(PluginPath, TheSameFolderTwiceIsOnePlaceAndNoDuplicate) {
    three_folders f;
    plugin_path path(f.first);
    path.add(f.first + "/.");
    path.add(f.root.str() + "/second/../first");
    EXPECT_EQ(path.places().size(), 1u);
    // Had the three spellings counted as separate places, a and b would each have shadowed
    // themselves and given warnings.
    EXPECT_TRUE(path.shadowed_warnings().empty());
}

TEST(PluginPath, NamesFromGraphFilesCannotReachOutsideThePath) {
    three_folders f;
    // Only second/ is on the path, yet first/a.so exists: "../first/a" joined to second/ with .so
    // behind it would reach a real file, so the refusal has to come from the name and not from a
    // failed lookup.
    const plugin_path path(f.second);
    for (const char* name : {"../first/a", "/abs/a", "", ".."}) EXPECT_EQ(path.locate(name), std::nullopt) << name;
    try {
        plugin_library::open(path, "../first/a");
        ADD_FAILURE() << "a path from outside was opened";
    } catch (const host_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not a plug-in name"), std::string::npos) << e.what();
    }
}

std::string open_error(const plugin_path& path, const std::string& name) {
    try {
        plugin_library::open(path, name);
        // ADD_FAILURE and not FAIL, since FAIL returns without a value and cannot stand in a
        // function that returns a string. The empty text returned below then fails the caller's
        // searches too.
        ADD_FAILURE() << name << " was found";
    } catch (const host_error& e) {
        return e.what();
    }
    return "";
}

// A mistyped name shows the names that would have worked.
TEST(PluginPath, AMissingLibraryNamesThePathTheVariableAndTheLibrariesOffered) {
    three_folders f;
    plugin_path path(f.first);
    path.add(f.second);
    const std::string m = open_error(path, "d");
    EXPECT_NE(m.find("not found on the plug-in path '" + f.first + ":" + f.second +
                     "' (the plug-in path offers 'a', 'b', 'c'); "),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("QEL_PLUGIN_PATH"), std::string::npos) << m;
    const std::string in_empty = open_error(plugin_path(f.empty), "d");
    EXPECT_NE(in_empty.find("d.so' (the plug-in path offers no library); "), std::string::npos) << in_empty;
}

// qel-host as a user runs it, with its stderr.
command_output run_host(const std::string& environment, const std::string& arguments) {
    return run_command(environment + " " + QEL_HOST_PROGRAM + " " + arguments);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(PluginPathCommandLine, PluginsComeFirstThenTheVariableInOrderThenTheBuild) {
    three_folders f;
    // The middle entry does not exist: it must drop out of the printed path with a warning, while
    // the existing but empty folder keeps its place.
    const std::string env = "QEL_PLUGIN_PATH=" + f.second + ":" + f.root.str() + "/missing:" + f.empty;
    const command_output r = run_host(env, "list --plugins " + f.first);
    EXPECT_NE(r.out.find("plug-in path: " + f.first + ":" + f.second + ":" + f.empty + ":" + QEL_PLUGIN_DIR),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("b (8 modules)  from " + f.first + "/b.so"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("c (8 modules)  from " + f.second + "/c.so"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mesh.generators.shapes (4 modules)  from " + std::string(QEL_PLUGIN_DIR)), std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, "warning: library 'b' is on the plug-in path more than once: using " + f.first +
                                  "/b.so, not " + f.second + "/b.so\n"),
              1u)
        << r.out;
    EXPECT_EQ(count_of(r.out, "warning: QEL_PLUGIN_PATH names " + f.root.str() + "/missing, which is not a folder"),
              1u)
        << r.out;
}

TEST(PluginPathCommandLine, RepeatedPluginsKeepTheirOrderAndASingleFileWorks) {
    three_folders f;
    const command_output r = run_host("", "list --plugins " + f.second + "/b.so --plugins " + f.first);
    EXPECT_NE(r.out.find("plug-in path: " + f.second + "/b.so:" + f.first), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b (8 modules)  from " + f.second + "/b.so"), std::string::npos) << r.out;
    // A missing place given by --plugins ends the run with status 2, whereas the same mistake in
    // QEL_PLUGIN_PATH gives a warning and the list is still printed.
    EXPECT_EQ(run_host("", "list --plugins " + f.root.str() + "/none").status, 2);  // a wrong option
}

}  // namespace
