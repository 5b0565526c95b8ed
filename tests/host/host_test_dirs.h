// Scratch directories for the host tests, removed with everything in them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// Creates a folder with a unique name under the system's temporary directory and removes it on
// destruction, where the error code keeps a failed removal from throwing.
struct scratch_dir {
    std::filesystem::path path;
    scratch_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel_host_test_XXXXXX").string();
        // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path / name) << content;
    }
};
