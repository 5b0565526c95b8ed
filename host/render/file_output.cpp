#include "render/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/text.h"
#include "render/render_error.h"

namespace qel_host {

namespace {

// The cause in the user's words; a folder removed while a run writes into it
// would otherwise read "No such file or directory" without saying which.
std::string cause_of(int error, const std::string& path) {
    if (error == ENOENT) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        return "its folder " + (folder.empty() ? std::string(".") : shown_path(folder)) + " does not exist";
    }
    if (error == EFBIG) return std::string(std::strerror(error)) + " (beyond the file-size limit, ulimit -f)";
    return std::strerror(error);
}

}  // namespace

void write_file_atomically(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) throw write_error("cannot write " + shown_path(path) + ": " + cause_of(errno, path));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
    if (!written && error == 0) error = EIO;
    if (error == 0 && std::rename(partial.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(partial.c_str());
        throw write_error("cannot write " + shown_path(path) + ": " + cause_of(error, path));
    }
}

}  // namespace qel_host
