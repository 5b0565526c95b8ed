// The mesh and particle libraries run as one host graph, and what every
// module published, byte for byte, for comparing runs under different x87
// precision modes of the calling thread.
//
// The caller sets up the thread first (its control word, and its draws:
// scripted on Linux, seeded with srand in the same thread on Windows), then
// calls run_mesh_and_particle_modules().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace precision_mode {

// One output of one module after one frame: its arrays' elements (up to
// their counts) and, for a particle system, its timestamp, as raw bytes.
struct published_output {
    std::string where;  // "rays.mesh, frame 2"
    std::vector<unsigned char> bytes;
};

struct run_results {
    std::vector<published_output> outputs;
    // The random points' first fill, on every axis: a draw whose remainder mod
    // 10000 is 5000 gives the coordinate 2.4e-17 at 64 bits and 0 at 53.
    std::vector<float> first_fill;
};

// Needle, random points (20,000, so that about one draw in 10,000 has the
// remainder 5000), rays (10,000), disc, metaballs, and the emitter feeding
// the wind and the size noise, over five frames with varied time steps.
// Throws what the graph throws.
run_results run_mesh_and_particle_modules(const std::string& plugin_dir);

// How many coordinates of the first fill came from such a draw: those equal
// to 5000 * 0.0001 - 0.5 formed at 64 bits. At least one must show for a
// comparison to prove anything.
int coordinates_from_a_half_draw(const run_results& results);

// "" when both runs published the same bytes; otherwise each output that
// differs, with the first byte that does.
std::string differences(const run_results& a, const run_results& b);

}  // namespace precision_mode
