#include "render/record_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "render/file_output.h"
#include "render/scene_renderer.h"

namespace qel_host {
namespace {

// What a writer reads of a mesh. Welded, `written` holds the source vertex
// of each vertex written and `index_of` each source vertex's written index;
// unwelded both are empty and every vertex is written as it is.
struct mesh_view {
    uint32_t vertices;  // readable source vertices
    bool normals, colors, texcoords;
    std::vector<face3> faces;  // those in range, naming written vertices
    std::vector<uint32_t> written, index_of;

    uint32_t written_count() const { return written.empty() ? vertices : uint32_t(written.size()); }
    uint32_t source(uint32_t i) const { return written.empty() ? i : written[i]; }
};

// Vertices weld when every attribute the file carries is the same to within
// a step: a marching-cubes surface computes each shared corner once per cell
// that meets it, and the copies differ in their last bits (0 and -1.1e-08),
// so equal bits would weld almost nothing. Positions are compared at a
// millionth of the mesh's extent, normals and texture coordinates at about
// 1e-6 and 1e-4 of their unit ranges, colours at a 1024th; the first vertex
// of each group is the one written. Numbers that are not finite weld only
// with the same bits.
struct weld_steps {
    double position, normal = 1.0 / 16384, color = 1.0 / 1024, texcoord = 1.0 / (1 << 20);
};

weld_steps steps_for(const qel_mesh_content& mesh, uint32_t vertices) {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    for (uint32_t i = 0; i < vertices; ++i) {
        const float p[3] = {mesh.vertices.data[i].x, mesh.vertices.data[i].y, mesh.vertices.data[i].z};
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(p[c])) continue;
            low[c] = any ? std::min(low[c], double(p[c])) : double(p[c]);
            high[c] = any ? std::max(high[c], double(p[c])) : double(p[c]);
        }
        any = true;
    }
    const double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    return {extent > 0 ? extent * 1e-6 : 1e-30};
}

void append_quantised(std::string& key, const float* values, int n, double step) {
    for (int c = 0; c < n; ++c) {
        const double q = double(values[c]) / step;
        int64_t cell;
        if (std::isfinite(q) && std::fabs(q) < 9.0e18) cell = std::llround(q);
        else std::memcpy(&cell, &values[c], sizeof(float)), cell |= int64_t(1) << 62;  // its bits, apart from every cell
        key.append(reinterpret_cast<const char*>(&cell), sizeof cell);
    }
}

std::string weld_key(const qel_mesh_content& mesh, const mesh_view& v, const weld_steps& steps, uint32_t i) {
    std::string key;
    append_quantised(key, &mesh.vertices.data[i].x, 3, steps.position);
    if (v.normals) append_quantised(key, &mesh.normals.data[i].x, 3, steps.normal);
    if (v.colors) append_quantised(key, &mesh.colors.data[i].r, 4, steps.color);
    if (v.texcoords) append_quantised(key, &mesh.texcoords.data[i].x, 2, steps.texcoord);  // s, t
    return key;
}

void weld(const qel_mesh_content& mesh, mesh_view& v) {
    const weld_steps steps = steps_for(mesh, v.vertices);
    std::unordered_map<std::string, uint32_t> first_of;
    first_of.reserve(v.vertices);
    v.index_of.resize(v.vertices);
    for (uint32_t i = 0; i < v.vertices; ++i) {
        const auto [it, is_new] = first_of.emplace(weld_key(mesh, v, steps, i), uint32_t(v.written.size()));
        if (is_new) v.written.push_back(i);
        v.index_of[i] = it->second;
    }
}

mesh_view look_at(const qel_mesh_content& mesh, bool welded) {
    mesh_view v{};
    v.vertices = readable_count(mesh.vertices);
    v.normals = v.vertices && readable_count(mesh.normals) >= v.vertices;
    v.colors = v.vertices && readable_count(mesh.colors) >= v.vertices;
    v.texcoords = v.vertices && readable_count(mesh.texcoords) >= v.vertices;
    if (welded) weld(mesh, v);
    const auto index = [&](uint32_t i) { return v.index_of.empty() ? i : v.index_of[i]; };
    for (uint32_t f = 0; f < readable_count(mesh.faces); ++f) {
        const face3& t = mesh.faces.data[f];
        if (face_in_range(t, v.vertices)) v.faces.push_back({index(t.a), index(t.b), index(t.c)});
    }
    return v;
}

// 0..1 as 0..255, rounded; below 0 (and NaN) 0, above 1 255.
unsigned colour_byte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return unsigned(c * 255.0f + 0.5f);
}

void add_colour_bytes(std::string& out, const color4& c) {
    for (float channel : {c.r, c.g, c.b, c.a}) out += ' ' + std::to_string(colour_byte(channel));
}

// Each number after `separator`.
void add(std::string& out, std::initializer_list<float> values, char separator = ' ') {
    for (float v : values) {
        out += separator;
        append_number(out, v);
    }
}

// One header line: newlines in a comment would end it early.
std::string one_line(std::string line) {
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line;
}

// A line `tag x y [z] [r g b]` per written vertex, of `components` of its
// `values` and, when given, its colour.
void add_vertex_lines(std::string& out, const char* tag, const mesh_view& view, const vector3* values,
                      int components, const color4* colours = nullptr) {
    for (uint32_t k = 0; k < view.written_count(); ++k) {
        const uint32_t i = view.source(k);
        out += tag;
        add(out, {values[i].x, values[i].y});
        if (components == 3) add(out, {values[i].z});
        if (colours) add(out, {colours[i].r, colours[i].g, colours[i].b});
        out += '\n';
    }
}

// The readable particles' indices; with `skip_parked`, not those parked
// (never born, or reset: size 0, drawn as nothing).
std::vector<uint32_t> particles_written(const qel_particlesystem& system, bool skip_parked) {
    std::vector<uint32_t> kept;
    const uint32_t n = system.particles ? readable_count(*system.particles) : 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!(skip_parked && system.particles->data[i].size == 0.0f)) kept.push_back(i);
    return kept;
}

// A PLY header's start, up to its vertex element's properties.
std::string ply_header(const std::string& comment, uint32_t vertices) {
    return "ply\nformat ascii 1.0\ncomment " + one_line(comment) + "\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\n";
}

constexpr const char* colour_properties =
    "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";

}  // namespace

std::string mesh_as_obj(const qel_mesh_content& mesh, const std::string& comment, bool welded) {
    const mesh_view view = look_at(mesh, welded);
    std::string out = "# " + one_line(comment) + "\n";
    add_vertex_lines(out, "v", view, mesh.vertices.data, 3, view.colors ? mesh.colors.data : nullptr);
    if (view.texcoords) add_vertex_lines(out, "vt", view, mesh.texcoords.data, 2);  // s, t
    if (view.normals) add_vertex_lines(out, "vn", view, mesh.normals.data, 3);
    // OBJ counts from 1; a corner is v, v/t, v//n or v/t/n.
    auto corner = [&](uint32_t vertex) {
        const std::string k = std::to_string(uint64_t(vertex) + 1);
        out += ' ';
        out += k;
        if (view.texcoords && view.normals) out += '/' + k + '/' + k;
        else if (view.texcoords) out += '/' + k;
        else if (view.normals) out += "//" + k;
    };
    for (const face3& t : view.faces) {
        out += 'f';
        corner(t.a), corner(t.b), corner(t.c);
        out += '\n';
    }
    return out;
}

std::string mesh_as_ply(const qel_mesh_content& mesh, const std::string& comment, bool welded) {
    const mesh_view view = look_at(mesh, welded);
    std::string out = ply_header(comment, view.written_count());
    if (view.normals) out += "property float nx\nproperty float ny\nproperty float nz\n";
    if (view.colors) out += colour_properties;
    if (view.texcoords) out += "property float s\nproperty float t\n";
    out += "element face " + std::to_string(view.faces.size()) + "\n";
    out += "property list uchar uint vertex_indices\nend_header\n";
    for (uint32_t k = 0; k < view.written_count(); ++k) {
        const uint32_t i = view.source(k);
        const vector3& p = mesh.vertices.data[i];
        append_number(out, p.x), add(out, {p.y, p.z});
        if (view.normals) add(out, {mesh.normals.data[i].x, mesh.normals.data[i].y, mesh.normals.data[i].z});
        if (view.colors) add_colour_bytes(out, mesh.colors.data[i]);
        if (view.texcoords) add(out, {mesh.texcoords.data[i].x, mesh.texcoords.data[i].y});
        out += '\n';
    }
    for (const face3& t : view.faces)
        out += "3 " + std::to_string(t.a) + ' ' + std::to_string(t.b) + ' ' + std::to_string(t.c) + '\n';
    return out;
}

std::string particles_as_csv(const qel_particlesystem& system, bool skip_parked) {
    std::string out = "index,x,y,z,size,red,green,blue,alpha,age,lifetime\n";
    for (const uint32_t i : particles_written(system, skip_parked)) {
        const qel_particle& p = system.particles->data[i];
        out += std::to_string(i);
        add(out, {p.position.x, p.position.y, p.position.z, p.size, p.color.r, p.color.g, p.color.b, p.color.a,
                  p.age, p.lifetime}, ',');
        out += '\n';
    }
    return out;
}

std::string particles_as_ply(const qel_particlesystem& system, const std::string& comment, bool skip_parked) {
    const std::vector<uint32_t> kept = particles_written(system, skip_parked);
    std::string out = ply_header(comment, uint32_t(kept.size())) + "property float size\n" + colour_properties +
                      "property float age\nproperty float lifetime\nend_header\n";
    for (const uint32_t i : kept) {
        const qel_particle& p = system.particles->data[i];
        append_number(out, p.position.x);
        add(out, {p.position.y, p.position.z, p.size});
        add_colour_bytes(out, p.color);
        add(out, {p.age, p.lifetime});
        out += '\n';
    }
    return out;
}

void export_mesh(const std::string& path, const qel_mesh_content& mesh, mesh_format format,
                 const std::string& comment, bool welded) {
    write_file_atomically(path, format == mesh_format::obj ? mesh_as_obj(mesh, comment, welded)
                                                           : mesh_as_ply(mesh, comment, welded));
}

void export_particles(const std::string& path, const qel_particlesystem& system, particle_format format,
                      const std::string& comment, bool skip_parked) {
    write_file_atomically(path, format == particle_format::csv ? particles_as_csv(system, skip_parked)
                                                               : particles_as_ply(system, comment, skip_parked));
}

}  // namespace qel_host
