// Running a shell command as a user would and keeping what it printed
// (stdout and stderr together) with its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct command_output {
    int status;  // the exit status, or -1 when the command did not exit normally
    std::string out;
};

inline command_output run_command(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
