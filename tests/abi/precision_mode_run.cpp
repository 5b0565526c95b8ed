/*
 * Runs a fixed graph of mesh and particle modules for five frames and turns what they publish into
 * byte strings that two runs can be compared by. The run builds the graph, steps it, and after
 * every frame reads the watched outputs through a mesh or a particle reader, so the results own
 * copies that outlive the graph. Two further functions work on finished results alone: one counts
 * first-frame coordinates that show extended precision, the other names the outputs whose bytes
 * differ.
 */
#include "precision_mode_run.h"

#include <cstring>
#include <utility>

#include "core/graph.h"
#include "mesh.h"
#include "parameter.h"
#include "particles.h"

namespace precision_mode {

namespace {

using namespace qel_host;

const char* const shapes = "mesh.generators.shapes";
const char* const blobs = "mesh.generators.blobs";
const char* const fountain = "particlesystems.generators.fountain";

// One entry per frame, so the length of this list sets how many frames run; the third entry is the
// frame that raises the point count.
const float frame_deltas[] = {1.0f / 60.0f, 0.5f, 0.25f, 1.0f, 0.1f};

// Takes the elements up to count, not up to capacity, so spare storage behind the live elements
// never enters a comparison.
template <typename T>
void append_elements(std::vector<unsigned char>& bytes, const dyn_array<T>& a) {
    const auto* first = reinterpret_cast<const unsigned char*>(a.data);
    bytes.insert(bytes.end(), first, first + sizeof(T) * a.count);
}

template <typename T>
void append_value(std::vector<unsigned char>& bytes, const T& v) {
    const auto* first = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), first, first + sizeof v);
}

// The valid flag goes first, so a difference in validity shows at byte 0. The arrays follow with
// no counts between them, in an order that must be the same for both runs.
std::vector<unsigned char> mesh_bytes(qel_module_param_abs& output) {
    std::vector<unsigned char> bytes{static_cast<unsigned char>(output.valid)};
    // The cast is unchecked: the caller must pass an output that really is a mesh, which is_mesh
    // in the watched table vouches for.
    const qel_mesh_content& c = *static_cast<qel_param_mesh&>(output).get(0).content;
    append_elements(bytes, c.vertices);
    append_elements(bytes, c.normals);
    append_elements(bytes, c.colors);
    append_elements(bytes, c.texcoords);
    append_elements(bytes, c.faces);
    return bytes;
}

std::vector<unsigned char> particle_bytes(qel_module_param_abs& output) {
    std::vector<unsigned char> bytes{static_cast<unsigned char>(output.valid)};
    const qel_particlesystem ps = static_cast<qel_param_particlesystem&>(output).get(0);
    append_value(bytes, ps.timestamp);
    // A particle system without an array yields just its flag and timestamp. The pointer itself is
    // not recorded, since addresses may differ between runs that publish equal particles.
    if (ps.particles) append_elements(bytes, *ps.particles);
    return bytes;
}

struct watched_output {
    instance_id id;
    const char* name;
    const char* output;
    bool is_mesh;
};

}  // namespace

run_results run_mesh_and_particle_modules(const std::string& plugin_dir) {
    graph g{plugin_dir};
    const instance_id needle = g.add_module(shapes, 0);
    const instance_id points = g.add_module(shapes, 1);
    const instance_id rays = g.add_module(shapes, 2);
    const instance_id disc = g.add_module(shapes, 3);
    const instance_id metaballs = g.add_module(blobs, 0);
    const instance_id emitter = g.add_module(fountain, 0);
    const instance_id wind = g.add_module(fountain, 1);
    const instance_id noise = g.add_module(fountain, 2);
    g.connect(emitter, "particlesystem", wind, "in_particlesystem");
    g.connect(wind, "particlesystem", noise, "in_particlesystem");
    g.set_input(needle, "size", {1.3f});
    g.set_input(points, "num_points", {20000.0f});
    g.set_input(rays, "num_rays", {10000.0f});
    g.set_input(disc, "num_segments", {37.0f});
    g.set_input(emitter, "num_particles", {2000.0f});
    g.set_input(wind, "wind", {0.3f, -0.1f, 0.7f});

    const watched_output watched[] = {
        {needle, "needle", "mesh", true},       {points, "random points", "mesh", true},
        {rays, "rays", "mesh", true},           {disc, "disc", "mesh", true},
        {metaballs, "metaballs", "mesh", true}, {emitter, "emitter", "particlesystem", false},
        {wind, "wind", "particlesystem", false}, {noise, "size noise", "particlesystem", false},
    };
    run_results results;
    int frame = 0;
    for (const float dt : frame_deltas) {
        ++frame;
        // Set before run_frame, so frame 3 is the first to see 20,100 points after two frames at
        // 20,000.
        if (frame == 3) g.set_input(points, "num_points", {20100.0f});  // 100 points appended, uncentred
        g.run_frame(dt);
        // The bytes are copied out before the next frame can change the arrays. Eight outputs over
        // five frames give 40 entries, in the same order on every run, which differences() relies
        // on to pair them by index.
        for (const watched_output& w : watched) {
            qel_module_param_abs& output = *g.instance(w.id).output(w.output);
            results.outputs.push_back(
                {std::string(w.name) + "." + w.output + ", frame " + std::to_string(frame),
                 w.is_mesh ? mesh_bytes(output) : particle_bytes(output)});
        }
        // Taken after frame 1 alone, before the points appended in frame 3 can mix in. Each vertex
        // adds three values, so 20,000 points give 60,000.
        if (frame == 1) {
            const dyn_array<vector3>& v =
                static_cast<qel_param_mesh*>(g.instance(points).output("mesh"))->get(0).content->vertices;
            for (uint32_t i = 0; i < v.count; ++i)
                results.first_fill.insert(results.first_fill.end(), {v.data[i].x, v.data[i].y, v.data[i].z});
        }
    }
    g.release_all();
    return results;
}

int coordinates_from_a_half_draw(const run_results& results) {
    // As a double, 0.0001 lies slightly above one ten-thousandth. Times 5000 that excess is about
    // 2.4e-17, which survives next to 0.5 only in a long double with 64 bits of precision. The
    // subtraction leaves just the excess, and the casts narrow it to the float compared below.
    const float from_half_draw = static_cast<float>(static_cast<double>(5000.0L * 0.0001 - 0.5L));
    int found = 0;
    for (const float c : results.first_fill) found += c == from_half_draw;
    return found;
}

std::string differences(const run_results& a, const run_results& b) {
    // Also guards the loop, which indexes b.outputs by positions taken from a.
    if (a.outputs.size() != b.outputs.size()) return "the runs published different numbers of outputs";
    std::string found;
    for (size_t i = 0; i < a.outputs.size(); ++i) {
        const std::vector<unsigned char>& x = a.outputs[i].bytes;
        const std::vector<unsigned char>& y = b.outputs[i].bytes;
        if (x == y) continue;
        std::string what = std::to_string(x.size()) + " bytes against " + std::to_string(y.size());
        if (x.size() == y.size()) {
            // The search needs no bound: the vectors have equal size and are known to differ, so
            // it stops at a differing byte. For 1 5 7 against 1 5 9 it reports byte 2 of 3.
            size_t at = 0;
            while (x[at] == y[at]) ++at;
            what = "byte " + std::to_string(at) + " of " + std::to_string(x.size());
        }
        found += (found.empty() ? "" : "; ") + a.outputs[i].where + ": " + what;
    }
    return found;
}

}  // namespace precision_mode
