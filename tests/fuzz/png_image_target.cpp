// Fuzz target: the PNG files that graph files name for texture inputs.
//
// The bytes are written to a file and read with read_png under the limits the
// host reads a texture image with. It must either give an image whose pixels
// fill its size exactly, or raise render_error; anything else (another
// exception, a crash, a sanitizer report, an allocation larger than the
// largest texture's pixels) is a finding. In fuzzing builds the decoder
// ignores checksums, so that mutated inputs reach the image data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "allocation_hooks.h"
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

// The largest texture's pixels: no single allocation may ask for more.
constexpr int max_side = 4096;
constexpr size_t largest_allocation = size_t(max_side) * max_side * 4;

}  // namespace

namespace {

void refuse_oversized(size_t size) { require(size <= largest_allocation); }

const bool hooks_installed = [] {
    allocation_hooks::before_new = refuse_oversized;
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    try {
        const qel_host::rgba_image image = qel_host::read_png(path, qel_host::png_read_limits{max_side});
        require(image.width > 0 && image.height > 0);
        require(image.pixels.size() == size_t(image.width) * size_t(image.height) * 4);
    } catch (const qel_host::render_error&) {
    }
    return 0;
}
