// qel-host validate's checks on one library per fault: each fault is
// reported as exactly one line, in words that point at the fault, and the
// clean library passes. Crashes and hangs happen in child processes, so
// this test process lives through all of them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_validation.h"

namespace {

using qel_host::validate_plugin;
using qel_host::validation_options;

const std::string validation_dir = std::string(HOST_FIXTURE_PLUGIN_DIR) + "/validation";

struct fault_case {
    const char* fixture;  // the library's file, in validation_dir unless it holds a '/'
    const char* reported;  // part of the one line validate gives
    bool needs_memory_limit = false;
};

std::string file_of(const fault_case& c) {
    const std::string f = c.fixture;
    return f.find('/') != std::string::npos ? std::string(HOST_FIXTURE_PLUGIN_DIR) + f : validation_dir + "/" + f;
}

const fault_case fault_cases[] = {
    {"extra_export.so", "exports 1 other symbol that could bind to another library's: shared_helper"},
    {"/no_create_export.so", "does not export create_new_module"},
    {"bad_spec.so", "input spec"},
    {"declared_type_differs.so", "'size'"},
    {"throws_in_declare.so", "module 'test;validation;square': no room for the parameters in declare_parameters"},
    {"nan_default.so", "input 'size' defaults to"},
    {"no_module_path.so", "describe gives no module path"},
    {"no_modules.so", "get_num_modules answers 0"},
    {"duplicate_module_path.so", "modules 0, 1 share the module path 'test;validation;square'"},
    {"crash_in_compute.so", "module 0 'test;validation;square' crashed (signal 11, Segmentation fault) in compute with the default inputs"},
    {"crash_on_nan.so", "module 0 'test;validation;square' crashed (signal 11, Segmentation fault) in compute with every number input nan"},
    // It ignores SIGALRM too: only the parent's own clock ends it.
    {"hangs_in_compute.so", "module 0 'test;validation;square' did not finish within 1 s in compute with the default inputs"},
    {"crash_in_render.so", "module 0 'test;validation;square' crashed (signal 11, Segmentation fault) in render_output with the default inputs"},
    // A child's success is its report, not its exit status.
    {"exits_at_load.so", "the library ended the process (exit status 0) in loading the library"},
    {"exits_in_count.so", "the library ended the process (exit status 0) in get_num_modules"},
    {"exits_in_create.so", "module 0 ended the process (exit status 0) in create_new_module(0)"},
    {"exits_in_compute.so", "module 0 'test;validation;square' ended the process (exit status 0) in compute with the default inputs"},
    {"exits_in_render.so", "module 0 'test;validation;square' ended the process (exit status 0) in render_output with the default inputs"},
    {"exits_in_release.so", "module 0 'test;validation;square' ended the process (exit status 0) in release_resources"},
    {"throws_hostile_text.so", "module 'test;validation;square': \\x1b]0;owned\\x07\\n/plugins/x.so: ok in compute"},
    {"prints_to_output.so", "module 0 'test;validation;square' printed 1048604 bytes on its standard output (first line: '\\x1b]0;owned\\x07')"},
    {"prints_to_error.so", "module 0 'test;validation;square' printed 26 bytes on its standard error (first line: 'a warning from the module')"},
    {"leaves_a_process.so", "module 0 'test;validation;square' left a process running"},
    {"asks_for_too_much_memory.so", "module 'test;validation;square': std::bad_alloc in compute", true},
};

class ValidateFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(ValidateFault, IsReportedAsOneLineNamingTheFile) {
    if (GetParam().needs_memory_limit && !qel_host::memory_limit_applies())
        GTEST_SKIP() << "this build sets no memory limit (AddressSanitizer)";
    validation_options options;
    options.time_limit_seconds = 1;
    options.memory_limit_mib = 1024;
    // Render modules draw; these fixtures need no GL for it.
    options.make_draw_context = [] { return std::make_shared<int>(0); };
    const std::string file = file_of(GetParam());
    const std::vector<std::string> problems = validate_plugin(file, options);
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind(file + ": ", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(GetParam().reported), std::string::npos) << problems[0];
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValidateFault, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<fault_case>& info) {
                             std::string name = info.param.fixture;
                             name = name.substr(name.find_first_not_of('/'));
                             return name.substr(0, name.find('.'));
                         });

TEST(Validate, TheCleanLibraryPasses) {
    EXPECT_TRUE(validate_plugin(validation_dir + "/clean.so", {}).empty());
}

TEST(Validate, AFileThatIsNotALibraryIsOneLineAndNothingIsLoaded) {
    const std::vector<std::string> problems = validate_plugin(validation_dir + "/../../CTestTestfile.cmake", {});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("is not an ELF shared object"), std::string::npos) << problems[0];
    EXPECT_NE(validate_plugin(validation_dir + "/missing.so", {}).at(0).find("cannot be read"), std::string::npos);
}

// A text the child sends is one record whatever it holds: a line break in
// it (a module path may hold one) must not start a record of its own.
TEST(ValidationChild, ATextWithLineBreaksArrivesAsOneRecord) {
    const qel_host::child_outcome outcome = qel_host::run_in_child({}, [](qel_host::child_channel& channel) {
        channel.fact("path a\nS b");
        channel.problem("one\r\nP two");
        channel.done();
    });
    EXPECT_EQ(outcome.facts, std::vector<std::string>{"path a S b"});
    EXPECT_EQ(outcome.problems, std::vector<std::string>{"one  P two"});
    EXPECT_EQ(outcome.last_step, "");
    EXPECT_EQ(outcome.death, "");
}

// With descriptors for only some of the pipes a child needs, nothing runs,
// it says why, and the pipes that were made are closed again.
TEST(ValidationChild, PipesRefusedLeaveNoDescriptorOpen) {
    auto open_descriptors = [] {
        std::vector<int> fds;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            fds.push_back(std::stoi(entry.path().filename().string()));
        return fds;  // with the listing's own, the same each time
    };
    const std::vector<int> open_before = open_descriptors();
    // Every free descriptor up to the highest open one taken: the limit then
    // leaves exactly `spare` free ones.
    std::vector<int> taken;
    for (int fd = dup(0); fd >= 0; fd = dup(0)) {
        taken.push_back(fd);
        if (fd > *std::max_element(open_before.begin(), open_before.end())) break;
    }
    ASSERT_FALSE(taken.empty());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    for (int spare : {0, 3, 5}) {  // room for none, one or two of the three pipes
        SCOPED_TRACE(spare);
        rlimit tight = before;
        tight.rlim_cur = rlim_t(taken.back() + 1 + spare);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        bool ran = false;
        const qel_host::child_outcome outcome =
            qel_host::run_in_child({}, [&](qel_host::child_channel& channel) { ran = true, channel.done(); });
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_EQ(outcome.death, "could not be checked: no pipe to a child process");
        EXPECT_FALSE(ran);
        const int next = dup(0);  // the lowest free one: all the pipes' were closed
        EXPECT_EQ(next, taken.back() + 1);
        close(next);
    }
    for (int fd : taken) close(fd);
    EXPECT_EQ(open_descriptors(), open_before);
}

}  // namespace
