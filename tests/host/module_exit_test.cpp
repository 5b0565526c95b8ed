// A plug-in that ends the process (exit(0)) from inside one of its calls,
// and plug-ins that write where they should not, as a user of qel-host sees
// them: `run` names the module and the call and fails with status 3;
// `validate` fails the library and prints each of its lines once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/plugin_validation.h"
#include "scratch_dir.h"

namespace {

const std::string validation_dir = std::string(HOST_FIXTURE_PLUGIN_DIR) + "/validation";

struct program_result {
    int status;
    std::string out;  // written to a file, as a redirection does
    std::string err;
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

program_result run_host(const scratch_dir& dir, const std::string& arguments) {
    const std::filesystem::path out = dir.path / "stdout.txt", err = dir.path / "stderr.txt";
    const std::string command =
        std::string(QEL_HOST_PROGRAM) + " " + arguments + " >" + quoted(out.string()) + " 2>" + quoted(err.string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_bytes(out), file_bytes(err)};
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct exit_case {
    const char* library;
    const char* line;
};

TEST(ModuleExit, RunNamesTheModuleAndTheCallAndFailsWithStatus3) {
    const exit_case cases[] = {
        {"exits_in_create", "qel-host: module 0 of 'exits_in_create' ended the process during create_new_module\n"},
        {"exits_in_compute", "qel-host: module 'test;validation;square' ended the process during compute\n"},
        {"exits_in_render", "qel-host: module 'test;validation;square' ended the process during render_output\n"},
        {"exits_in_release", "qel-host: module 'test;validation;square' ended the process during release_resources\n"},
    };
    for (const exit_case& c : cases) {
        scratch_dir dir;
        dir.write("graph.json", std::string(R"({"modules": [{"name": "m", "library": ")") + c.library +
                                    R"(", "module": "test;validation;square"}]})");
        const program_result r = run_host(dir, "run " + quoted(dir.str() + "/graph.json") + " --plugins " +
                                                   quoted(validation_dir) + " --frames 2 --size 32x32 --out " +
                                                   quoted(dir.str() + "/out"));
        EXPECT_EQ(r.status, 3) << c.library << ": " << r.err;
        EXPECT_EQ(count_of(r.err, c.line), 1u) << c.library << ": " << r.err;
    }
}

// Report lines buffered before a child ended through exit() were written
// again by it; the exiting library was then "ok".
TEST(ModuleExit, ValidateFailsTheLibraryAndPrintsEachLineOnce) {
    scratch_dir dir;
    const program_result r = run_host(dir, "validate --time-limit 5 " + quoted(validation_dir + "/bad_spec.so") +
                                               " " + quoted(validation_dir + "/exits_in_compute.so"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_of(r.out, "bad_spec.so: "), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "exits_in_compute.so: "), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "ended the process (exit status 0) in compute"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, ": ok"), 0u) << r.out;
}

// The fixture asks for 2 GiB of address space, which the default limit
// gives and 1024 MiB does not.
TEST(ModuleExit, ValidateLimitsEachChildToTheMemoryAsked) {
    if (!qel_host::memory_limit_applies()) GTEST_SKIP() << "this build sets no memory limit (AddressSanitizer)";
    scratch_dir dir;
    const std::string fixture = quoted(validation_dir + "/asks_for_too_much_memory.so");
    const program_result given = run_host(dir, "validate " + fixture);
    EXPECT_EQ(given.status, 0) << given.out;
    const program_result refused = run_host(dir, "validate --memory-limit 1024 " + fixture);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_EQ(count_of(refused.out, "std::bad_alloc in compute"), 1u) << refused.out;
    EXPECT_EQ(run_host(dir, "validate --memory-limit 10 " + fixture).status, 2);
}

// A path is the user's text: it reaches the report escaped, on one line.
TEST(ModuleExit, ValidateShowsAPathEscaped) {
    scratch_dir dir;
    const std::filesystem::path folder = dir.path / "a\n\x1b]0;title\x07";
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(validation_dir + "/clean.so", folder / "clean.so");
    const program_result r = run_host(dir, "validate " + quoted((folder / "clean.so").string()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, dir.str() + "/a\\n\\x1b]0;title\\x07/clean.so: ok\n");
}

}  // namespace
