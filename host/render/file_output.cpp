#include "render/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/render_error.h"

namespace qel_host {

void write_file_atomically(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) throw render_error("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
    if (!written && error == 0) error = EIO;
    if (error == 0 && std::rename(partial.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(partial.c_str());
        throw render_error("cannot write " + path + ": " + std::strerror(error));
    }
}

}  // namespace qel_host
