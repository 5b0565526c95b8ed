#include "app/parameter_reference.h"

#include <map>
#include <ostream>
#include <utility>

#include "core/parameter_hints.h"

namespace qel_host_app {

using namespace qel_host;

namespace {

const std::map<std::string, std::string>& module_sentences() {
    static const std::map<std::string, std::string> sentences = {
        {"mesh;vertices;needle", "Five loose vertices in a row along +x, remade every frame."},
        {"mesh;vertices;random_vertices", "Loose vertices at random places in a box, made once and kept."},
        {"mesh;particles;mesh_rays",
         "A fan of thin random triangles from the origin, coloured at the centre, fading to transparent outside."},
        {"mesh;particles;mesh_disc", "A flat ring in the plane y = 0, radii 1 to 1.15, white, with texture coordinates."},
        {"mesh;solid;metaballs", "The surface of twelve moving metaballs, rebuilt every frame from a 40-voxel grid."},
        {"particlesystems;generators;fountain_emitter",
         "Keeps a population of particles, each born at the emitter with a random speed, size and lifetime, "
         "and born again when its lifetime is over."},
        {"particlesystems;modifiers;basic_wind_deformer",
         "Pushes every particle along the wind, in proportion to the frame's time step."},
        {"particlesystems;modifiers;size_noise", "Gives every particle a random size, anew each frame, so that they flicker."},
        {"renderers;particlesystems;sprites",
         "Draws each particle as a textured square facing the viewer, tinted with its colour and faded by its age."},
    };
    return sentences;
}

const std::map<std::pair<std::string, std::string>, std::string>& parameter_sentences() {
    static const std::string emitter = "particlesystems;generators;fountain_emitter";
    static const std::string wind = "particlesystems;modifiers;basic_wind_deformer";
    static const std::string noise = "particlesystems;modifiers;size_noise";
    static const std::string sprites = "renderers;particlesystems;sprites";
    static const std::map<std::pair<std::string, std::string>, std::string> sentences = {
        {{"mesh;vertices;needle", "num_points"}, "Declared but never read: the needle always has five points."},
        {{"mesh;vertices;needle", "size"},
         "Length of the row: the points are a fifth of it apart, and their green follows it."},
        {{"mesh;vertices;needle", "mesh"}, "Five vertices with colours, no faces."},
        {{"mesh;vertices;random_vertices", "num_points"},
         "How many points (truncated); a change adds points or cuts the list, existing points stay."},
        {{"mesh;vertices;random_vertices", "scaling"},
         "Size of the box the points fall in, per axis; it affects only points made after a change."},
        {{"mesh;vertices;random_vertices", "mesh"}, "Loose vertices, no faces, colours or normals."},
        {{"mesh;particles;mesh_rays", "num_rays"},
         "How many rays (truncated); a change rebuilds the fan with new random rays."},
        {{"mesh;particles;mesh_rays", "center_color"},
         "Colour of the shared centre vertex; the outer edge of every ray is transparent black."},
        {{"mesh;particles;mesh_rays", "mesh"}, "Triangles with vertex colours, sharing one vertex at the origin."},
        {{"mesh;particles;mesh_disc", "num_segments"},
         "How many quads make the ring (truncated); a change rebuilds it."},
        {{"mesh;particles;mesh_disc", "mesh"}, "Quads as triangle pairs, with white vertex colours and texture coordinates."},
        {{"mesh;solid;metaballs", "mesh"}, "Triangles with normals pointing out of the surface."},
        {{emitter, "num_particles"}, "How many particles; truncated toward zero, negative means 0."},
        {{emitter, "emitter_position"}, "Where particles are born."},
        {{emitter, "speed_x"}, "Width of the random x velocity, centred on 0."},
        {{emitter, "speed_y"}, "Width of the random y velocity, centred on 0."},
        {{emitter, "speed_z"}, "Width of the random z velocity, centred on 0."},
        {{emitter, "particle_size_base"}, "Centre of the birth size."},
        {{emitter, "particle_size_random_weight"}, "Width of the random spread of the birth size."},
        {{emitter, "color"}, "Colour given at birth."},
        {{emitter, "particle_lifetime_base"}, "Centre of the lifetime, in seconds."},
        {{emitter, "particle_lifetime_random_weight"}, "Width of the random spread of the lifetime."},
        {{emitter, "particlesystem"}, "The emitted particles."},
        {{wind, "in_particlesystem"}, "The particles to move; they are changed in place."},
        {{wind, "wind"}, "Wind velocity, in distance per second of frame time."},
        {{wind, "particlesystem"}, "The same particles, moved, passed on."},
        {{noise, "in_particlesystem"}, "The particles to change; they are changed in place."},
        {{noise, "strength"},
         "Upper bound of the random size factor: each frame a particle's size is between 0 and strength "
         "times its birth size."},
        {{noise, "particlesystem"}, "The same particles, resized, passed on."},
        {{sprites, "particlesystem"}, "The particles to draw."},
        {{sprites, "alpha"}, "Declared but never read: it has no effect on drawing."},
        {{sprites, "size"}, "Scales particle positions about the origin and sprite sizes together."},
        {{sprites, "texture"}, "The image on every sprite; without one nothing is drawn."},
        {{sprites, "angle"},
         "Turns particle positions about the z axis, in whole turns (1 is one turn); sprites keep facing the viewer."},
        {{sprites, "render_out"}, "The drawing, placed by the host into its scene."},
    };
    return sentences;
}

std::string type_text(const parameter_entry& p) {
    return p.type.empty() ? "type code " + std::to_string(p.type_code) : p.type;
}

std::string joined(const std::vector<std::string>& path, const char* separator) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) text += (i ? separator : "") + path[i];
    return text;
}

// A Markdown table cell: one line, with the column separator escaped.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : one_line(text)) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

void print_markdown_module(std::ostream& out, const module_entry& m) {
    out << "\n### `" << cell(m.texts.module_path) << "`\n\n";
    const std::string purpose = module_purpose(m.texts.module_path);
    if (!purpose.empty()) out << purpose << "\n\n";
    if (!one_line(m.texts.description_text).empty())
        out << "Its own description: \"" << one_line(m.texts.description_text) << "\"\n\n";
    out << "Index " << m.index << ", kind `" << cell(m.texts.component_kind) << "`.\n";
    if (m.parameters.empty()) return;
    out << "\n| | name | type | default | hint | what it does |\n|---|---|---|---|---|---|\n";
    for (const parameter_entry& p : m.parameters) {
        std::string hint;
        if (p.option) hint = "`" + cell(p.option->text()) + "`: " + cell(hint_meaning(*p.option));
        std::string what = cell(parameter_purpose(m.texts.module_path, p.name));
        if (!p.group_path.empty()) what += (what.empty() ? "" : " ") + std::string("(group ") + joined(p.group_path, "/") + ")";
        if (!p.listed) what += (what.empty() ? "" : " ") + std::string("(not in the spec text: set by name)");
        const std::string value = default_text(p);
        out << "| " << (p.dir == direction::input ? "in" : "out") << " | `" << cell(p.name) << "` | "
            << cell(type_text(p)) << " | " << (value.empty() ? "" : "`" + cell(value) + "`") << " | " << hint
            << " | " << what << " |\n";
    }
}

}  // namespace

std::string module_purpose(const std::string& module_path) {
    const auto it = module_sentences().find(module_path);
    return it == module_sentences().end() ? "" : it->second;
}

std::string parameter_purpose(const std::string& module_path, const std::string& parameter) {
    const auto it = parameter_sentences().find({module_path, parameter});
    return it == parameter_sentences().end() ? "" : it->second;
}

std::string one_line(const std::string& text) {
    std::string out;
    bool gap = false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == ' ') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += char(c);
    }
    return out;
}

std::string default_text(const parameter_entry& p) {
    if (!is_number_type(p.type_code)) return "";
    return to_string(p.default_value);
}

void print_parameter_text(std::ostream& out, const std::string& module_path, const parameter_entry& p) {
    out << "      " << (p.dir == direction::input ? "in  " : "out ") << p.name << " : " << type_text(p);
    if (p.option) out << " ?" << p.option->text();
    if (!p.group_path.empty()) out << "  group " << joined(p.group_path, "/");
    const std::string value = default_text(p);
    if (!value.empty()) out << "  default " << value;
    if (p.declare_flag_a || p.declare_flag_b)
        out << "  flags " << (p.declare_flag_a ? "a" : "-") << (p.declare_flag_b ? "b" : "-");
    if (!p.listed) out << "  (not in the spec text)";
    out << "\n";
    if (p.option) out << "          " << p.option->text() << ": " << hint_meaning(*p.option) << "\n";
    const std::string purpose = parameter_purpose(module_path, p.name);
    if (!purpose.empty()) out << "          " << purpose << "\n";
}

void print_reference_markdown(std::ostream& out, const std::vector<library_entry>& libraries) {
    out << "# Module reference\n\n"
           "Every module of the libraries, with its inputs and outputs: type, default (for number inputs; meshes,\n"
           "particle systems, textures and render outputs take their values from modules), the spec text's hint\n"
           "and what the parameter does. Generated by `qel-host list --markdown`; do not edit by hand. After a\n"
           "change to a module, regenerate it with\n\n"
           "```\nbuild/host/qel-host list --markdown --plugins build/plugins > docs/modules.md\n```\n\n"
           "Types: `float` is one number, `float3` three (x, y, z), `float4` four (r, g, b, a); `mesh`,\n"
           "`particlesystem` and `texture` values travel along connections; `render` marks a drawing the host\n"
           "places into its scene. A graph file sets number inputs by name (`examples/README.md`).\n";
    for (const library_entry& lib : libraries) {
        out << "\n## " << lib.name << "\n";
        if (!lib.error.empty()) {
            out << "\nCould not be listed: " << one_line(lib.error) << "\n";
            continue;
        }
        for (const module_entry& m : lib.modules) print_markdown_module(out, m);
    }
}

}  // namespace qel_host_app
