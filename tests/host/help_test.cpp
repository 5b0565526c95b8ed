// What the programs say about themselves: qel-host's full usage on every
// way of asking and one line for a usage error, and ./qel's commands, its job count and its refusal of a
// window without a display, which must stop at once with qel-host's line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct result {
    int status;
    std::string printed;  // standard output and error together
};

result shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

const std::string host = QEL_HOST_PROGRAM;
const std::string qel = std::string(QEL_SOURCE_DIR) + "/qel";

TEST(Help, QelHostPrintsItsFullUsageHoweverAsked) {
    for (const char* ask : {"--help", "help", "run --help", "demo --help", "list -h", "run examples/x.json --help"}) {
        const result r = shell(host + " " + ask);
        EXPECT_EQ(r.status, 0) << ask;
        for (const char* part : {"--export-dir DIR", "INSTANCE.OUTPUT", "left drag orbits", "--frame-delta SECONDS",
                                 "--markdown", "130 interrupted", "--watch", "--osc PORT",
                                 "keys of the --window window:\n  Space"})
            EXPECT_NE(r.printed.find(part), std::string::npos) << ask << ": " << part;
    }
}

// A command line that cannot be followed gets one line saying why, then the
// hint to ask for the usage, and status 2: the same for every command and
// every kind of wrong option, a place that does not exist included.
TEST(Help, AUsageErrorIsOneLineAndTheHintToAskForHelp) {
    const struct {
        const char* arguments;
        const char* line;  // the start of the first line
    } cases[] = {
        {"", "qel-host: no command given"},
        {"frobnicate", "qel-host: unknown command 'frobnicate'"},
        {"run g.json --bogus", "qel-host: unknown argument '--bogus'"},
        {"run --frames", "qel-host: --frames needs a value"},
        {"run", "qel-host: run needs a graph file"},
        {"run a.json b.json", "qel-host: run takes one graph file; 'b.json' is a second"},
        {"list --jsn", "qel-host: unknown argument '--jsn'"},
        {"list --plugins /nonexistent/dir", "qel-host: --plugins /nonexistent/dir: there is no such folder or file"},
        {"demo --plugins /nonexistent/dir", "qel-host: --plugins /nonexistent/dir: there is no such folder or file"},
        {"validate", "qel-host: validate needs at least one plug-in file"},
    };
    const std::string hint = "run 'qel-host --help' for the commands and their options\n";
    for (const auto& c : cases) {
        const result r = shell(host + " " + c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.printed.rfind(c.line, 0), 0u) << c.arguments << ": " << r.printed;
        const size_t end_of_first = r.printed.find('\n');
        EXPECT_EQ(r.printed.substr(end_of_first + 1), hint) << c.arguments << ": " << r.printed;
    }
}

// examples/README.md carries the tables of the run settings and the exit
// statuses as the program prints them from the lists it reads them with.
TEST(Help, TheSettingsTablesOfTheExamplesReadmeAreCurrent) {
    const result r = shell(host + " run --settings-markdown");
    ASSERT_EQ(r.status, 0) << r.printed;
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/examples/README.md", std::ios::binary);
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    const std::string begin = "<!-- run settings: begin -->\n", end = "<!-- run settings: end -->\n";
    const size_t from = readme.find(begin), to = readme.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    EXPECT_TRUE(readme.substr(from + begin.size(), to - from - begin.size()) == r.printed)
        << "examples/README.md's run settings are out of date: put what\n"
           "  build/host/qel-host run --settings-markdown\n"
           "prints between its lines " << begin << "and " << end;
}

TEST(Help, QelSaysWhatEachCommandDoes) {
    for (const char* ask : {"help", "--help"}) {
        const result r = shell(qel + " " + ask);
        EXPECT_EQ(r.status, 0) << ask;
        for (const char* part : {"demo [options]", "test ", "AddressSanitizer", "minutes", "bench", "fuzz [SECONDS]",
                                 "QEL_JOBS"})
            EXPECT_NE(r.printed.find(part), std::string::npos) << ask << ": " << part;
    }
    EXPECT_EQ(shell(qel + " frobnicate").status, 2);
}

TEST(Help, QelRefusesAJobCountThatIsNotANumber) {
    for (const char* command : {" -j x build", " -j0 build", " -j build"}) {
        const result r = shell(qel + command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.printed.find("must be a whole number"), std::string::npos) << command << ": " << r.printed;
    }
    const result r = shell("QEL_JOBS=many " + qel + " build");
    EXPECT_EQ(r.status, 2);
}

TEST(Help, AWindowWithoutADisplayStopsAtOnceWithTheHostsLine) {
    const result from_host = shell("env -u DISPLAY " + host + " run " + QEL_SOURCE_DIR + "/examples/shapes.json --window");
    ASSERT_EQ(from_host.status, 1);
    const result from_qel = shell("env -u DISPLAY " + qel + " demo --window");
    EXPECT_EQ(from_qel.status, 1);
    EXPECT_EQ(from_qel.printed, from_host.printed);
}

}  // namespace
