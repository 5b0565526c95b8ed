// qel-host list: every library of the plug-in directory, its modules and
// their parameters, as text, as one JSON document (--json) or as the
// Markdown parameter reference (--markdown, docs/modules.md), with what each
// module and parameter does in the words of the library's reference file
// (core/library_reference.h). A library without one is listed all the same,
// without sentences.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_line.h"
#include "core/catalog.h"
#include "core/parameter_hints.h"
#include "core/text.h"

namespace qel_host_app {

namespace {

using namespace qel_host;
using nlohmann::json;

// A float as the JSON number that reads the same as its shortest text.
json number(float v) { return std::isfinite(v) ? json(std::stod(float_text(v))) : json(nullptr); }

json value_json(const value_summary& v) {
    switch (v.what) {
    case value_summary::kind::none: return nullptr;
    case value_summary::kind::numbers: {
        json a = json::array();
        for (float f : v.numbers) a.push_back(number(f));
        return a;
    }
    case value_summary::kind::render: return v.render_value;
    case value_summary::kind::mesh:
        return {{"mesh", v.has_record ? json{{"vertices", v.vertex_count}, {"faces", v.face_count}} : json(nullptr)}};
    case value_summary::kind::particlesystem:
        return {{"particlesystem",
                 {{"timestamp", v.timestamp}, {"particles", v.has_record ? json(v.particle_count) : json(nullptr)}}}};
    case value_summary::kind::texture:
        if (!v.has_record) return {{"texture", {{"valid", false}}}};
        return {{"texture", {{"valid", true}, {"gl_name", v.gl_name}, {"gl_target", v.gl_target}}}};
    case value_summary::kind::unknown: return {{"unknown", true}};
    }
    return nullptr;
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

// The default as a user sets it ("(1, 1, 1)"), or "" for types whose value
// comes from a module (meshes, particle systems, textures, render outputs).
std::string default_text(const parameter_entry& p) {
    return is_number_type(p.type_code) ? to_string(p.default_value) : "";
}

void print_markdown_module(std::ostream& out, const module_entry& m, const library_reference& sentences) {
    out << "\n### `" << cell(m.texts.module_path) << "`\n\n";
    const std::string& purpose = sentences.module_purpose(m.texts.module_path);
    if (!purpose.empty()) out << purpose << "\n\n";
    if (!one_line(m.texts.description_text).empty())
        out << "Its own description: \"" << one_line(m.texts.description_text) << "\"\n\n";
    out << "Index " << m.index << ", kind `" << cell(m.texts.component_kind) << "`.\n";
    if (m.parameters.empty()) return;
    out << "\n| | name | type | default | hint | what it does |\n|---|---|---|---|---|---|\n";
    for (const parameter_entry& p : m.parameters) {
        std::string hint;
        if (p.option) hint = "`" + cell(p.option->text()) + "`: " + cell(hint_meaning(*p.option));
        std::string what = cell(sentences.parameter_purpose(m.texts.module_path, p.name));
        if (!p.group_path.empty()) what += (what.empty() ? "" : " ") + std::string("(group ") + joined(p.group_path, "/") + ")";
        if (!p.listed) what += (what.empty() ? "" : " ") + std::string("(not in the spec text: set by name)");
        const std::string value = default_text(p);
        out << "| " << (p.dir == direction::input ? "in" : "out") << " | `" << cell(p.name) << "` | "
            << cell(type_text(p)) << " | " << (value.empty() ? "" : "`" + cell(value) + "`") << " | " << hint
            << " | " << what << " |\n";
    }
}

void print_parameter_text(std::ostream& out, const parameter_entry& p, const std::string& purpose) {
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
        for (const module_entry& m : lib.modules) print_markdown_module(out, m, lib.reference.sentences);
    }
}

json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json groups_json(const std::vector<spec_group>& groups) {
    json a = json::array();
    for (const spec_group& g : groups)
        a.push_back({{"name", g.name},
                     {"group_path", g.group_path},
                     {"option", g.option ? json(g.option->text()) : json(nullptr)}});
    return a;
}

json library_json(const library_entry& lib) {
    const library_reference& sentences = lib.reference.sentences;
    json modules = json::array();
    for (const module_entry& m : lib.modules) {
        json parameters = json::array();
        for (const parameter_entry& p : m.parameters)
            parameters.push_back({{"direction", to_string(p.dir)},
                                  {"name", p.name},
                                  {"type", text_or_null(p.type)},
                                  {"type_code", p.type_code},
                                  {"group_path", p.group_path},
                                  {"option", p.option ? json(p.option->text()) : json(nullptr)},
                                  {"declare_flag_a", p.declare_flag_a},
                                  {"declare_flag_b", p.declare_flag_b},
                                  {"default", value_json(p.default_value)},
                                  {"hint", p.option ? json(hint_meaning(*p.option)) : json(nullptr)},
                                  {"purpose", text_or_null(sentences.parameter_purpose(m.texts.module_path, p.name))},
                                  {"listed", p.listed}});
        modules.push_back({{"index", m.index},
                           {"identifier", m.texts.module_path},
                           {"description", m.texts.description_text},
                           {"purpose", text_or_null(sentences.module_purpose(m.texts.module_path))},
                           {"component_kind", m.texts.component_kind},
                           {"input_spec", m.texts.input_spec},
                           {"output_spec", m.texts.output_spec},
                           {"input_groups", groups_json(m.input_groups)},
                           {"output_groups", groups_json(m.output_groups)},
                           {"parameters", parameters},
                           {"problems", m.problems},
                           {"error", text_or_null(m.error)}});
    }
    return {{"name", lib.name},
            {"path", lib.path},
            {"module_count", lib.module_count},
            {"modules", modules},
            {"error", text_or_null(lib.error)}};
}

void print_text(const plugin_path& plugins, const std::vector<library_entry>& libraries) {
    std::cout << "plug-in path: " << plugins.text() << "\n";
    if (libraries.empty()) std::cout << "  no libraries (*.so) here\n";
    for (const library_entry& lib : libraries) {
        std::cout << "\n" << lib.name;
        if (!lib.error.empty()) {
            std::cout << ": error: " << lib.error << "\n";
            continue;
        }
        std::cout << " (" << lib.module_count << " module" << (lib.module_count == 1 ? "" : "s") << ")  from "
                  << lib.path << "\n";
        const library_reference& sentences = lib.reference.sentences;
        for (const module_entry& m : lib.modules) {
            std::cout << "  [" << m.index << "] " << (m.texts.module_path.empty() ? "?" : m.texts.module_path);
            if (!m.texts.component_kind.empty()) std::cout << "  (" << m.texts.component_kind << ")";
            std::cout << "\n";
            if (!one_line(m.texts.description_text).empty())
                std::cout << "      description: " << one_line(m.texts.description_text) << "\n";
            const std::string& purpose = sentences.module_purpose(m.texts.module_path);
            if (!purpose.empty()) std::cout << "      " << purpose << "\n";
            for (const parameter_entry& p : m.parameters)
                print_parameter_text(std::cout, p, sentences.parameter_purpose(m.texts.module_path, p.name));
            for (const std::string& problem : m.problems) std::cout << "      problem: " << problem << "\n";
            if (!m.error.empty()) std::cout << "      error: " << m.error << "\n";
        }
    }
}

bool has_errors(const std::vector<library_entry>& libraries) {
    return std::any_of(libraries.begin(), libraries.end(), [](const library_entry& lib) {
        return !lib.error.empty() ||
               std::any_of(lib.modules.begin(), lib.modules.end(), [](const module_entry& m) { return !m.error.empty(); });
    });
}

}  // namespace

int run_list(std::vector<std::string> args) {
    option_reader options(std::move(args));
    const std::vector<std::string> given = options.values("--plugins");
    const bool as_json = options.flag("--json");
    const bool as_markdown = options.flag("--markdown");
    options.finish();
    if (as_json && as_markdown) throw usage_error{"list takes --json or --markdown, not both"};

    const plugin_path plugins = plugin_search_path(given, std::cerr);
    const std::vector<library_entry> libraries = catalog_directory(plugins);
    for (const library_entry& lib : libraries)
        if (!lib.reference.problem.empty())
            std::cerr << "qel-host: warning: the reference file " << shown_path(lib.reference.file) << " "
                      << lib.reference.problem << "; " << in_quotes(lib.name) << " is listed without its sentences\n";
    if (as_json) {
        json libs = json::array();
        for (const library_entry& lib : libraries) libs.push_back(library_json(lib));
        std::cout << json{{"version", QEL_VERSION}, {"plugin_path", plugins.places()}, {"libraries", libs}}.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    } else if (as_markdown) {
        print_reference_markdown(std::cout, libraries);
    } else {
        print_text(plugins, libraries);
    }
    // Everything that could be listed is listed; a failure still shows in the status.
    return has_errors(libraries) ? 1 : 0;
}

}  // namespace qel_host_app
