/*
 * Adds up an estimate in bytes for each render texture input and each loaded image, and reports
 * one problem if the total exceeds the budget.
 */
#include "run/texture_budget.h"

namespace qel_host {

void check_texture_memory(const graph_file& file, const texture_images& images, uint64_t budget_mib,
                          problem_list& problems) {
    constexpr uint64_t mib = 1024 * 1024;
    constexpr uint64_t render_texture_overhead = 3 * mib + 7 * mib / 10;  // measured: 7.4 GB / 2000 targets of 1 x 1
    uint64_t bytes = 0;
    size_t render_textures = 0;
    for (const file_module& module : file.modules)
        for (const input_value& v : module.inputs) {
            if (!v.texture || v.texture->what != texture_source::kind::render) continue;
            const render_pass_settings& r = v.texture->render;
            // Widened before multiplying so large sides cannot overflow 32 bits; 512 x 512 adds 4
            // MiB of pixels to the fixed 3.7 MiB.
            bytes += render_texture_overhead + 4 * 4 * (uint64_t(r.width) * uint64_t(r.height));
            ++render_textures;
        }
    // Multiplying by 4 before dividing by 3 keeps the mipmap third in integer arithmetic.
    for (const rgba_image& image : images.images)
        bytes += 2 * 4 * (uint64_t(image.width) * uint64_t(image.height)) * 4 / 3;
    const size_t image_count = images.images.size();
    if (bytes <= budget_mib * mib) return;
    // Rounded up, so a total one byte over 1024 MiB reads as 1025, not as the budget itself.
    problems.add("the textures need about " + std::to_string((bytes + mib - 1) / mib) + " MiB (" +
                 std::to_string(render_textures) + " render texture" + (render_textures == 1 ? "" : "s") + ", " +
                 std::to_string(image_count) + " image" + (image_count == 1 ? "" : "s") + "), more than the " +
                 std::to_string(budget_mib) + " MiB allowed (--texture-memory MiB raises it)");
}

}  // namespace qel_host
