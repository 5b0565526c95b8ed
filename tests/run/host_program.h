// The program itself, started as a user starts it, for the tests that look
// at what qel-host does as a process: its exit status, what it prints, what
// it leaves after a signal or a file-size limit.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace run_test {

inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the tests start the program. In the sanitizer build the GL driver
// that the program unloads at exit leaves allocations that LeakSanitizer can
// no longer name (the test executables keep the driver loaded instead, see
// tests/support/gl_driver_kept_loaded.cpp): the program's own leaks are
// looked for by the tests that run its code in-process.
#if defined(__SANITIZE_ADDRESS__)
inline const std::string program = "ASAN_OPTIONS=detect_leaks=0 " + std::string(QEL_BINARY_DIR) + "/host/qel-host";
#else
inline const std::string program = std::string(QEL_BINARY_DIR) + "/host/qel-host";
#endif

// The program itself: its exit statuses are the ones the library returns.
inline int run_program(const std::string& arguments) {
    const std::string command = program + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program run as a user runs it, in a child process leading a process
// group of its own (as a shell's job does), its standard error kept in
// `said`. Without a display it makes its private Xvfb; `file_size_limit`
// is `ulimit -f` in bytes (the file `said` is under it too); `working_dir`,
// when given, is the folder it starts in.
inline pid_t start_program(const std::vector<std::string>& arguments, const std::filesystem::path& said, bool display = true,
                    rlim_t file_size_limit = RLIM_INFINITY, const std::filesystem::path& working_dir = {}) {
    const std::string program_file = std::string(QEL_BINARY_DIR) + "/host/qel-host";
    std::vector<char*> argv{const_cast<char*>(program_file.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        freopen("/dev/null", "w", stdout);
        freopen(said.c_str(), "w", stderr);
        if (!display) unsetenv("DISPLAY");
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // as `program` above says
#endif
        const rlimit limit{file_size_limit, file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        execv(program_file.c_str(), argv.data());
        _exit(127);
    }
    if (child > 0) setpgid(child, child);
    return child;
}

inline bool appears_within_30_seconds(const std::filesystem::path& file) {
    for (int wait = 0; wait < 600 && !std::filesystem::exists(file); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(file);
}

// The exit status of `child`, -1 when a signal ended it.
inline int exit_status_of(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run long enough to be stopped while it writes: frames of the metaballs.
inline std::filesystem::path long_graph(const std::filesystem::path& dir, int size) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path graph = dir / "long.json";
    std::ofstream(graph) << R"({"modules": [{"name": "blobs", "library": "mesh.generators.blobs", "module": 0}],
                               "run": {"frames": 100000, "width": )"
                         << size << R"(, "height": )" << size << R"(, "contact_sheet": 4}})";
    return graph;
}

inline size_t lines_in(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// What the program prints on both its streams, and its status; `environment`
// goes before the program in the shell's command ("NAME=VALUE ", "env -u NAME ").
inline std::pair<int, std::string> program_output(const std::string& arguments, const std::string& environment = "") {
    FILE* pipe = popen((environment + program + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
}

}  // namespace run_test
