/*
 * Opens each plug-in library once per process, keeps its entry points, and plays the host towards
 * a module made from it. load_library hands out the create function; the feeding and storing
 * methods then write into the inputs the module declared, and published_record_problems reads back
 * its outputs. These methods find parameters by walking the two lists, so they have an effect only
 * after the module has filled those lists. The parameters stay with module_host and are freed in
 * its destructor, after the module itself is gone.
 */
#include "plugin_under_test.h"

#include <cstring>
#include <map>

#include "built_plugins.h"
#include "plugin_loader.h"

namespace reliability {

const std::vector<std::string>& libraries_under_test() {
    // Built on the first call and shared by later ones, so a begin() and an end() taken from two
    // calls belong to the same vector.
    static const std::vector<std::string> libraries = built_plugins();
    return libraries;
}

const loaded_library& load_library(const std::string& deliverable) {
    // A std::map does not move its entries when it grows, so a reference returned for one library
    // stays valid while others are loaded.
    static std::map<std::string, loaded_library> loaded;
    // Never destroyed, so that no file is closed while the process runs.
    static std::map<std::string, plugin_loader::plugin>& open_files = *new std::map<std::string, plugin_loader::plugin>;
    auto found = loaded.find(deliverable);
    if (found != loaded.end()) return found->second;
    // The handle goes into open_files before the function pointers are copied out, so the code
    // they point to stays mapped.
    const plugin_loader::plugin& plugin =
        open_files[deliverable] = plugin_loader::open_plugin(std::string(QEL_PLUGIN_DIR) + "/" + deliverable +
                                                             std::string(plugin_loader::library_suffix()));
    loaded_library lib;
    lib.deliverable = deliverable;
    lib.module_count = plugin.get_num_modules;
    lib.create = plugin.create_new_module;
    return loaded.emplace(deliverable, lib).first->second;
}

bool is_count_input(const qel_module_param_abs& p) {
    // The length test comes before memcmp so that four bytes are there to compare. It also refuses
    // the bare name "num_" (length 4), while "num_x" (length 5) passes.
    return p.type_code == qel_type_float && p.name.length() > 4 && std::memcmp(p.name.data, "num_", 4) == 0;
}

module_host::~module_host() {
    for (qel_param_list* list : {&inputs, &outputs})
        for (uint32_t i = 0; i < list->parameters.count; ++i) destroy_parameter(list->parameters.data[i]);
}

void module_host::feed_particles(uint32_t count) {
    // Reaching for the last index makes the array long enough for the writes below. With a count
    // of 0 the condition is false, so count - 1 cannot wrap around.
    if (count > fed_particles.count) fed_particles.at(count - 1);
    fed_particles.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Sets two fields only; the others keep what an earlier call or a module left in them.
        qel_particle& p = fed_particles.data[i];
        p.birth_size = 0.1f;
        p.lifetime = 2.0f;
    }
    // Goes up even when the count is unchanged, so each call hands out a new timestamp with the
    // same array.
    ++fed_timestamp;
    for (uint32_t i = 0; i < inputs.parameters.count; ++i) {
        qel_module_param_abs& p = *inputs.parameters.data[i];
        if (p.type_code == qel_type_particlesystem)
            static_cast<qel_param_particlesystem&>(p).set(qel_particlesystem{fed_timestamp, &fed_particles}, 0);
    }
}

void module_host::set_count_inputs(float count) {
    for (uint32_t i = 0; i < inputs.parameters.count; ++i)
        if (is_count_input(*inputs.parameters.data[i])) store_number(*inputs.parameters.data[i], 0, count);
}

void module_host::store_number(qel_module_param_abs& p, int component, float v) {
    // The cast is unchecked, so type_code must decide the concrete type first. Parameters of other
    // types are left as they are.
    switch (p.type_code) {
    case qel_type_float: static_cast<qel_param_float&>(p).set(v, component); break;
    case qel_type_float3: static_cast<qel_param_float3&>(p).set(v, component); break;
    case qel_type_float4: static_cast<qel_param_float4&>(p).set(v, component); break;
    default: break;
    }
}

namespace {

// Touches every byte of the elements in use; the sum only keeps the reads.
template <typename T>
void read_elements(const dyn_array<T>& a) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a.data);
    unsigned sum = 0;
    // The byte total is computed in size_t, so a large 32-bit count times the element size does
    // not wrap on a 64-bit platform.
    for (size_t b = 0; b < size_t(a.count) * sizeof(T); ++b) sum += bytes[b];
    // A volatile write must be carried out, so the optimiser cannot drop the sum and with it the
    // reads.
    volatile unsigned sink = sum;
    (void)sink;
}

template <typename T>
std::string array_problems(const dyn_array<T>& a, const std::string& what) {
    // The bounds and the pointer are judged before read_elements runs, so a bad header is reported
    // as text and its storage is not read. An empty array without storage passes.
    if (a.count > a.capacity)
        return what + " count " + std::to_string(a.count) + " above capacity " + std::to_string(a.capacity) + "; ";
    if (a.count > 0 && !a.data) return what + " has a count but no storage; ";
    read_elements(a);
    return "";
}

std::string mesh_problems(const qel_mesh_content& c, const std::string& name) {
    std::string problems = array_problems(c.vertices, name + " vertices") +
                           array_problems(c.normals, name + " normals") +
                           array_problems(c.colors, name + " colors") +
                           array_problems(c.texcoords, name + " texcoords") +
                           array_problems(c.faces, name + " faces");
    // Stops here because the face loop below may index c.faces only once that array has passed its
    // own check.
    if (!problems.empty()) return problems;
    for (uint32_t f = 0; f < c.faces.count; ++f) {
        const face3& face = c.faces.data[f];
        const uint32_t n = c.vertices.count;
        if (face.a >= n || face.b >= n || face.c >= n)
            return name + " face " + std::to_string(f) + " names a vertex past the count " + std::to_string(n) +
                   "; ";
    }
    return "";
}

}  // namespace

std::string module_host::published_record_problems() const {
    std::string problems;
    for (uint32_t i = 0; i < outputs.parameters.count; ++i) {
        const qel_module_param_abs& p = *outputs.parameters.data[i];
        // An output not marked valid is not published, so its record is neither judged nor read.
        if (!p.valid) continue;
        const std::string name(p.name.data, p.name.length());
        if (p.type_code == qel_type_mesh) {
            const qel_mesh_content* c = static_cast<const qel_param_mesh&>(p).value[0].content;
            problems += c ? mesh_problems(*c, name) : name + " is a mesh without a record; ";
        } else if (p.type_code == qel_type_particlesystem) {
            const dyn_array<qel_particle>* a = static_cast<const qel_param_particlesystem&>(p).value[0].particles;
            problems += a ? array_problems(*a, name + " particles") : name + " has no particle array; ";
        }
    }
    return problems;
}

}  // namespace reliability
