// Fuzz target: the PNG files that graph files name for texture inputs.
//
// The bytes are written to a file and read with read_png, as the host reads
// a texture image. It must either give an image whose pixels fill its size
// exactly, or raise render_error; anything else (another exception, a
// crash, a sanitizer report, an allocation beyond the fuzzer's limit) is a
// finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/image.h"
#include "render/render_error.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// One scratch file for the whole process.
const std::string& scratch_path() {
    static const std::string path = [] {
        char name[] = "/tmp/qel_fuzz_png_XXXXXX";
        const int fd = mkstemp(name);
        require(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    try {
        const qel_host::rgba_image image = qel_host::read_png(path);
        require(image.width > 0 && image.height > 0);
        require(image.pixels.size() == size_t(image.width) * size_t(image.height) * 4);
    } catch (const qel_host::render_error&) {
    }
    return 0;
}
