/*
 * Reads the JSON text of a graph file into a graph_file and adds what is wrong with it to a
 * problem_list, so one run can show many mistakes. parse_graph_file parses the text, scans the raw
 * text again for repeated keys, then hands each section to its own reader; only invalid JSON or a
 * root that is not an object ends the work early. The readers lean on small typed helpers that
 * return false on a misfit, and the reader words the problem. Modules, connections and exports
 * with mistakes still land in the result, so a caller has to look at the problem_list before using
 * it.
 */
#include "run/graph_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "run/render_pass_order.h"
#include "run/run_settings.h"
#include "core/text.h"

namespace qel_host {
namespace {

using json = nlohmann::ordered_json;

// What a value is, for messages: "null", "a number", "an object", ...
std::string type_name(const json& v) {
    // These two leave before the article is put on, since "a null" and "a binary" would read badly
    // in a message.
    if (v.is_null() || v.is_binary()) return v.is_null() ? "null" : "binary data";
    return (v.is_array() || v.is_object() ? "an " : "a ") + std::string(v.type_name());
}

std::string double_quoted(const std::string& s) { return shown_text(s, '"'); }

// The JSON string starting at the quote `at`, escapes read; `at` is left on
// its closing quote.
std::string read_json_string(std::string_view text, size_t& at) {
    // `start` stays on the opening quote while `at` moves past it, so that quote is not taken for
    // the closing one.
    const size_t start = at++;
    bool escaped = false;
    // `escaped` says whether the character at `at` follows an active backslash. In "a\\" the
    // second backslash is itself escaped and clears the flag, so the next quote ends the string;
    // in "a\"b" the middle quote is passed over.
    for (; at < text.size() && (escaped || text[at] != '"'); ++at) escaped = !escaped && text[at] == '\\';
    // The slice includes both quotes, which json::parse needs below to read it as a string.
    const std::string_view raw = text.substr(start, at - start + 1);
    if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
    try {
        return json::parse(raw).get<std::string>();  // "\u0061" and "a" are one key
    } catch (const json::exception&) {
        return std::string(raw);
    }
}

// Problems for keys given twice in one object of `text`, JSON a parser has
// accepted. The parser keeps one of the two values and says nothing, so a
// second "frames" would quietly win. In an object, a string read while a key
// is expected is a key: after '{' and after ',', until the ':'. Accepted JSON
// has brackets that match and its ',' and ':' inside them, strings aside.
void refuse_duplicate_keys(std::string_view text, problem_list& problems) {
    // One entry for each bracket still open. An array has one too, with `expect_key` false
    // throughout, so that its strings and commas are not taken for those of the object around it.
    struct open_value {
        bool object;
        bool expect_key;
        std::set<std::string> keys;
    };
    // Used as a stack: the innermost open bracket is at the back.
    std::vector<open_value> open;
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n') {
            // Counting here is enough although strings are skipped whole: accepted JSON has no raw
            // line break inside a string, only the escape \n.
            ++line;
        } else if (c == '"') {
            const size_t key_line = line;
            // This leaves `at` on the closing quote and the loop steps past it, so brackets,
            // commas and colons inside strings do not reach the branches below.
            const std::string key = read_json_string(text, at);
            // The order of the tests matters: the stack is empty when the whole text is one
            // string, and only a string in key position may enter `keys`. For {"a": "a", "a": 1}
            // the first "a" is inserted, the second is a value and skipped, and the third fails to
            // insert and is reported.
            if (!open.empty() && open.back().expect_key && !open.back().keys.insert(key).second)
                problems.add("", "line " + std::to_string(key_line) + ": the key " + double_quoted(key) +
                                     " is given twice in one object; give it once");
        } else if (c == '{' || c == '[') {
            open.push_back({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            // Needs a non-empty stack, which holds because accepted JSON has matching brackets;
            // this is why the scan must come after a successful parse.
            open.pop_back();
        } else if (c == ',' || c == ':') {
            // A ':' turns key reading off until the next ',' of the same object. When a nested
            // value closes, its entry is popped and the outer entry still has the state it had
            // before.
            open.back().expect_key = c == ',' && open.back().object;
        }
    }
}

// Refuses keys that are not in `known`: a misspelt key would otherwise be
// ignored without a word.
void check_keys(const json& object, const std::vector<std::string>& known, const std::string& where,
                problem_list& problems) {
    for (const auto& item : object.items()) {
        if (std::find(known.begin(), known.end(), item.key()) != known.end()) continue;
        // The list of known keys is built again for each unknown key, as it is needed only for the
        // message.
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        problems.add(where, "unknown key " + double_quoted(item.key()) + " (known: " + list + ")");
    }
}

// Takes a JSON number only, so true and "1" fail. The range is tested on the double, before the
// conversion, because converting a double too large for float is undefined; 1e39 is refused here.
// `out` is left alone on failure.
bool read_float(const json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
    out = float(d);
    return true;
}

// An integer in [min, max]; a whole-valued float such as 512.0 counts.
// (`max` is never negative; an unsigned value past it may not fit int64_t.)
bool read_integer(const json& v, int64_t min, int64_t max, int64_t& out) {
    // Must come before the signed read: 18446744073709551615 read as int64_t would turn into -1
    // and could pass a range that allows negatives.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(max)) return false;
    if (v.is_number_integer()) {  // signed or unsigned
        out = v.get<int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range test comes before the cast, since casting a double that int64_t cannot hold is
        // undefined. Then 512.0 equals its floor and passes, while 512.5 does not.
        if (!(d >= double(min) && d <= double(max)) || std::floor(d) != d) return false;
        out = int64_t(d);
    } else {
        return false;
    }
    // Integers get their range check only here, so `out` may already hold a value outside the
    // range when this returns false; callers use it only on true.
    return out >= min && out <= max;
}

// A number or a non-empty array of numbers (`out` holds nothing useful when
// it is neither).
bool read_components(const json& v, std::vector<float>& out) {
    // One slot for a lone number or one for each array element, so the reads below can write by
    // index.
    out.assign(v.is_array() ? v.size() : 1, 0.0f);
    if (!v.is_array()) return read_float(v, out[0]);
    for (size_t k = 0; k < v.size(); ++k)
        if (!read_float(v[k], out[k])) return false;
    // An empty array passes through the loop with nothing read, and is a failure.
    return !v.empty();
}

template <typename Test>
bool non_empty_array_of(const json& v, Test test) {
    // all_of is true for an empty array, hence the separate test for emptiness.
    return v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), test);
}

// Three components (alpha 1) or four, each in [0, 1].
bool read_color(const json& v, color4& out) {
    std::vector<float> c;
    // The array test is needed because read_components also takes a lone number, which is no
    // colour. `out` is written only after every check, so a refused colour leaves the caller's
    // value as it was.
    if (!v.is_array() || !read_components(v, c) || (c.size() != 3 && c.size() != 4)) return false;
    if (!std::all_of(c.begin(), c.end(), [](float x) { return x >= 0.0f && x <= 1.0f; })) return false;
    out = color4(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f);
    return true;
}

// The name of a module in the file. It may not hold a '.', which is what lets split_parameter_ref
// cut "instance.parameter" in one place. The cast is there because std::isalnum is undefined for a
// negative char, as bytes outside ASCII may be.
bool is_instance_name(const std::string& s) {
    const auto allowed = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), allowed);
}

// Stricter than an instance name: lower-case letters, digits and '_' only, with no limit on the
// length.
bool is_parameter_name(const std::string& s) {
    const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    return !s.empty() && std::all_of(s.begin(), s.end(), allowed);
}

std::string builtin_sprite_list() {
    std::string list;
    for (const char* s : builtin_sprites) list += std::string(list.empty() ? "" : ", ") + double_quoted(s);
    return list;
}

// A value of the graph file as a setting's value.
class json_source : public setting_source {
public:
    // Keeps a reference, not a copy, so the JSON value must outlive this object; read_settings
    // makes one just for the length of a call.
    explicit json_source(const json& v) : v_(v) {}
    bool word(std::string& out) const override {
        if (v_.is_string()) out = v_.get<std::string>();
        return v_.is_string();
    }
    bool whole(int64_t low, int64_t high, int64_t& out) const override { return read_integer(v_, low, high, out); }
    bool number(float& out) const override { return read_float(v_, out); }
    // Insists on an array, because read_components alone would let a plain number through.
    bool numbers(std::vector<float>& out) const override { return v_.is_array() && read_components(v_, out); }

private:
    const json& v_;
};

// The settings of `group` ("" for "run" itself, "camera" for its camera)
// from `object`, named `where` in messages; the camera is an object of its own.
void read_settings(const json& object, const std::string& group, const std::string& where, run_settings& run,
                   problem_list& problems) {
    if (!object.is_object()) {
        problems.add(where, "must be an object");
        return;
    }
    check_keys(object, setting_keys(group), where, problems);
    // Rows of one group have to stand together in run_setting_table: only the last group seen is
    // remembered, so a group split by another would be read twice and its problems reported twice.
    std::string_view last_group;
    for (const run_setting_info& s : run_setting_table) {
        const std::string_view g = key_group(s);
        if (g == group) {
            const std::string leaf(key_leaf(s));
            // A setting the file does not give keeps the value `run` came with.
            if (!object.contains(leaf)) continue;
            // Looks only at rows before this one, so a clashing pair is reported once, at its
            // later row, and a row is not compared with itself.
            for (const run_setting_info* t = run_setting_table; t != &s; ++t)  // two keys for one thing
                if (key_group(*t) == g && same_field(t->id, s.id) && object.contains(std::string(key_leaf(*t))))
                    problems.add(where, "give " + double_quoted(std::string(key_leaf(*t))) + " or " +
                                            double_quoted(leaf) + ", not both");
            // Under a named group, rows of other groups match neither branch. Nested objects are
            // read only from the top level, so the recursion goes one level deep.
            if (!read_setting(json_source(object[leaf]), s, run)) problems.add(where, file_value_problem(s));
        } else if (group.empty() && g != last_group) {
            last_group = g;
            const std::string name(g);
            if (object.contains(name)) read_settings(object[name], name, where + "." + name, run, problems);
        }
    }
}

// {"size": [w, h], "draw": [names], "camera": {...}, "clear": [r, g, b, a]}; see graph_file.h.
void read_render_pass(const json& v, const std::string& where, render_pass_settings& pass, problem_list& problems) {
    if (!v.is_object()) {
        problems.add(where, "must be an object {\"draw\": [\"module\", ...], \"size\": [256, 256], ...}");
        return;
    }
    check_keys(v, {"size", "draw", "camera", "clear"}, where, problems);
    if (v.contains("size")) {  // [WIDTH, HEIGHT], each a power of two
        const json& size = v["size"];
        int64_t side[2] = {0, 0};
        bool fits = size.is_array() && size.size() == 2;
        // A power of two has a single bit set, so 256 & 255 is 0, while 300 & 299 is 296 and
        // fails. Zero would pass that test too, which is why the minimum is 1. The loop ends at
        // the first side that does not fit.
        for (size_t k = 0; fits && k < 2; ++k)
            fits = read_integer(size[k], 1, max_render_texture_side, side[k]) && (side[k] & (side[k] - 1)) == 0;
        // Width and height are set together or not at all, so a bad size does not leave half of it
        // in the pass.
        if (fits) {
            pass.width = int(side[0]);
            pass.height = int(side[1]);
        } else {
            problems.add(where, "\"size\" must be [width, height], each a power of two from 1 to " +
                                    std::to_string(max_render_texture_side) + " (e.g. [256, 256]), got " + size.dump());
        }
    }
    // "draw" is required: a missing one takes the same branch as a malformed one. The names are
    // only collected here; whether such modules exist can be told only when the whole file has
    // been read.
    if (v.contains("draw") && non_empty_array_of(v["draw"], [](const json& n) { return n.is_string(); }))
        for (const json& n : v["draw"]) pass.draw.push_back(n.get<std::string>());
    else
        problems.add(where, "\"draw\" must be a non-empty array of module names");
    if (v.contains("camera")) {  // read as the run's camera is
        const size_t before = problems.count();
        const std::string camera_where = where + ".camera";
        // read_settings writes into a run_settings, so the camera is lent to a temporary one and
        // copied back. Starting from the pass's own camera keeps its values for the keys the file
        // leaves out.
        run_settings holder;
        holder.camera = pass.camera;
        read_settings(v["camera"], "camera", camera_where, holder, problems);
        pass.camera = holder.camera;
        // The camera as a whole is checked only when each of its settings was read; otherwise a
        // value left over from the defaults could raise a second, misleading problem.
        if (problems.count() == before)
            for (const std::string& line : camera_problems(pass.camera, camera_where)) problems.add_to(camera_where, line);
    }
    if (v.contains("clear") && !read_color(v["clear"], pass.clear))
        problems.add(where, "\"clear\" must be 3 or 4 numbers from 0 to 1");
}

// {"sprite": NAME} or {"image": PATH}: one key, a non-empty string; or
// {"render": {...}}.
void read_texture_source(const json& v, const std::string& where, input_value& out, problem_list& problems) {
    // Comparing the count with this mark tells whether the texture itself had a problem, whatever
    // was found earlier in the file. The caller has made sure `v` is an object.
    const size_t before = problems.count();
    check_keys(v, {"sprite", "image", "render"}, where, problems);
    // Stops here so that a misspelt key gets one message and not the next one as well. Past this
    // point only known keys are left, so a size of 1 means exactly one source; {} and two sources
    // are both refused.
    if (problems.count() != before) return;
    if (v.size() != 1) {
        problems.add(where, "a texture is {\"sprite\": \"soft_dot\"}, {\"image\": \"file.png\"} or {\"render\": {...}}, "
                            "one of them");
        return;
    }
    texture_source source;
    const bool sprite = v.contains("sprite");
    // With exactly one known key present, "image" must be there when the other two are not. That
    // matters because operator[] on a const json is undefined for a missing key.
    const json& text = v.contains("render") ? v["render"] : sprite ? v["sprite"] : v["image"];
    if (v.contains("render")) {
        source.what = texture_source::kind::render;
        read_render_pass(text, where + ": render", source.render, problems);
    } else if (!text.is_string() || text.get<std::string>().empty()) {
        problems.add(where, std::string(sprite ? "\"sprite\" must name a built-in sprite (" + builtin_sprite_list() + ")"
                                               : "\"image\" must be the path of a PNG file"));
    } else {
        source.what = sprite ? texture_source::kind::sprite : texture_source::kind::image;
        source.name = text.get<std::string>();
        if (sprite && std::find(std::begin(builtin_sprites), std::end(builtin_sprites), source.name) ==
                          std::end(builtin_sprites))
            problems.add(where,
                         "unknown sprite " + double_quoted(source.name) + " (built in: " + builtin_sprite_list() + ")");
    }
    // Any problem found above, in a nested render pass too, leaves `out.texture` empty, and
    // read_input then drops the input.
    if (problems.count() == before) out.texture = std::move(source);
}

// An object is a texture and anything else must be numbers. An input that cannot be read is
// reported and left out of `out.inputs`, though its module stays.
void read_input(const std::string& name, const json& v, const std::string& where, file_module& out,
                problem_list& problems) {
    input_value value;
    value.name = name;
    if (v.is_object()) {
        read_texture_source(v, where + ": " + input_where(name), value, problems);
        if (value.texture) out.inputs.push_back(std::move(value));
    } else if (read_components(v, value.components)) {
        out.inputs.push_back(std::move(value));
    } else if (v.is_number() || non_empty_array_of(v, [](const json& e) { return e.is_number(); })) {
        problems.add(where, input_where(name) + ": a value beyond the range of a float (about 3.4e38)");
    } else {
        problems.add(where, input_where(name) + ": expected a number or an array of numbers, got " + type_name(v) +
                                " (a texture input takes {\"sprite\": ...}, {\"image\": ...} or {\"render\": ...})");
    }
}

void read_module(const json& m, const std::string& position, file_module& out, problem_list& problems) {
    out.where = position;
    if (!m.is_object()) {
        problems.add(position, std::string("expected an object, got ") + type_name(m));
        return;
    }
    // Done before the other checks so that their messages can name the module, as in modules[2]
    // "blur". A string that is no valid name is used as well and is refused further down.
    if (m.contains("name") && m["name"].is_string()) {
        out.name = m["name"].get<std::string>();
        out.where = position + " " + double_quoted(out.name);
    }
    const std::string& where = out.where;
    check_keys(m, {"name", "library", "module", "inputs", "draw", "color", "point_size"}, where, problems);

    if (!m.contains("name")) problems.add(where, "missing \"name\"");
    else if (!m["name"].is_string()) problems.add(where, std::string("\"name\" must be a string, got ") + type_name(m["name"]));
    else if (!is_instance_name(out.name))
        problems.add(where, "\"name\" must be 1 to 64 letters, digits, '_' or '-'");

    if (!m.contains("library")) problems.add(where, "missing \"library\"");
    else if (!m["library"].is_string()) problems.add(where, "\"library\" must be a string");
    else out.library = m["library"].get<std::string>();

    if (!m.contains("module")) {
        problems.add(where, "missing \"module\" (an identifier such as \"mesh;particles;mesh_disc\", or an index)");
    } else if (m["module"].is_string()) {
        out.identifier = m["module"].get<std::string>();
        if (out.identifier.empty()) problems.add(where, "\"module\" must not be empty");
    } else {
        int64_t index = 0;
        // The upper bound is the largest int32_t, so the cast to int loses nothing. A whole float
        // such as 2.0 is taken too.
        if (read_integer(m["module"], 0, std::numeric_limits<int32_t>::max(), index)) out.index = int(index);
        else problems.add(where, "\"module\" must be an identifier string or an index of 0 or more");
    }

    if (m.contains("inputs") && !m["inputs"].is_object())
        problems.add(where, "\"inputs\" must be an object of input names and values");
    else if (m.contains("inputs"))
        for (const auto& item : m["inputs"].items()) read_input(item.key(), item.value(), where, out, problems);
    if (m.contains("draw")) {
        // Set once the key is present, even when its value turns out to be wrong, so it means "the
        // file said something about draw", not that `draw` was read.
        out.draw_given = true;
        if (m["draw"].is_boolean()) out.draw = m["draw"].get<bool>();
        else problems.add(where, "\"draw\" must be true or false");
    }
    if (m.contains("color")) {
        color4 c;
        if (read_color(m["color"], c)) out.color = c;
        else problems.add(where, "\"color\" must be 3 or 4 numbers from 0 to 1");
    }
    if (m.contains("point_size")) {
        float size = 0.0f;
        if (read_float(m["point_size"], size) && size >= 1.0f && size <= 64.0f) out.point_size = size;
        else problems.add(where, "\"point_size\" must be a number of pixels from 1 to 64");
    }
}

void read_connection(const json& c, const std::string& where, file_connection& out, problem_list& problems) {
    out.where = where;
    if (!c.is_object()) {
        problems.add(where, std::string("expected an object {\"from\": \"a.output\", \"to\": \"b.input\"}, got ") +
                                type_name(c));
        return;
    }
    check_keys(c, {"from", "to"}, where, problems);
    for (const char* end : {"from", "to"}) {
        // The std::string makes this a comparison of text; comparing the two char pointers would
        // not be reliable.
        parameter_ref& ref = std::string(end) == "from" ? out.from : out.to;
        if (!c.contains(end))
            problems.add(where, std::string("missing \"") + end + "\"");
        else if (!c[end].is_string() || !split_parameter_ref(c[end].get<std::string>(), ref))
            problems.add(where, std::string("\"") + end + "\" must be a string \"instance.parameter\"");
    }
}

void read_export(const json& e, const std::string& where, export_request& out, problem_list& problems) {
    out.from_file = where;
    if (!e.is_object()) {
        problems.add(where, std::string("expected an object {\"mesh\": \"a.mesh\", ...}, got ") + type_name(e));
        return;
    }
    check_keys(e, {"mesh", "particles", "format", "frame", "frames", "weld", "skip_parked"}, where, problems);
    const bool mesh = e.contains("mesh");
    // When both outputs or neither are named, a kind is still chosen (mesh if it is there), so the
    // format and flag checks below can go on and report their own problems.
    out.what = mesh ? export_request::kind::mesh : export_request::kind::particles;
    const char* kind = mesh ? "mesh" : "particles";
    // Equal means both or neither. In the branch after it exactly one is present, and `kind` is
    // that one, so e[kind] exists.
    if (e.contains("mesh") == e.contains("particles"))
        problems.add(where, "name one output: \"mesh\": \"INSTANCE.OUTPUT\" or \"particles\": \"INSTANCE.OUTPUT\"");
    else if (!e[kind].is_string() || !split_parameter_ref(e[kind].get<std::string>(), out.output))
        problems.add(where, "\"" + std::string(kind) + "\" must be a string \"instance.output\"");
    if (e.contains("format")) {
        if (e["format"].is_string()) out.format = e["format"].get<std::string>();
        else problems.add(where, "\"format\" must be a string");
    }
    // Covers a missing format, one that is not a string and an empty string alike.
    if (out.format.empty()) out.format = mesh ? "obj" : "csv";
    int64_t first = 0, last = 0;
    if (e.contains("frame") && e.contains("frames")) {
        problems.add(where, "give \"frame\" or \"frames\", not both");
    } else if (e.contains("frame")) {
        // A single frame is stored as a range of one: "frame": 10 gives first and last 10. With
        // neither key, the request keeps the range it was made with.
        if (read_integer(e["frame"], 0, max_frames, first)) out.first_frame = out.last_frame = int(first);
        else problems.add(where, "\"frame\" must be a frame number from 0 to " + std::to_string(max_frames));
    } else if (e.contains("frames")) {
        const json& range = e["frames"];
        // The comparison stands last because `first` and `last` hold file values only after both
        // reads succeed. [5, 5] is accepted.
        if (range.is_array() && range.size() == 2 && read_integer(range[0], 0, max_frames, first) &&
            read_integer(range[1], 0, max_frames, last) && first <= last) {
            out.first_frame = int(first);
            out.last_frame = int(last);
        } else {
            problems.add(where, "\"frames\" must be [FIRST, LAST], two frame numbers with FIRST no later than LAST");
        }
    }
    // `fits` says whether the flag suits this kind of export. A flag on the wrong kind is refused
    // even when it is false, so "weld": false on a particle export is a problem.
    auto read_flag = [&](const char* key, bool& field, bool fits, const char* goes_with) {
        if (!e.contains(key)) return;
        if (!e[key].is_boolean()) problems.add(where, "\"" + std::string(key) + "\" must be true or false");
        else if (!fits) problems.add(where, "\"" + std::string(key) + "\" goes with " + goes_with);
        else field = e[key].get<bool>();
    };
    read_flag("weld", out.weld, mesh, "a mesh");
    read_flag("skip_parked", out.skip_parked, !mesh, "particles");
}

// The optional array `key` of the file, each item read by `read_item` as
// "key[i]".
template <typename Item>
void read_list(const json& root, const char* key,
               void (*read_item)(const json&, const std::string&, Item&, problem_list&), std::vector<Item>& into,
               problem_list& problems) {
    if (!root.contains(key)) return;
    const json& list = root[key];
    if (!list.is_array()) {
        problems.add("", "\"" + std::string(key) + "\" must be an array");
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        Item item;
        read_item(list[i], std::string(key) + "[" + std::to_string(i) + "]", item, problems);
        // Items with problems are kept too, so in a list that starts empty the position in `into`
        // matches the index in messages: connections[2] is into[2].
        into.push_back(std::move(item));
    }
}

}  // namespace

// Counts each problem but keeps a limited number of lines: the first max_per_part of a part as
// they are, then one note standing for the rest of that part, and max_kept in all. Readers compare
// count() before and after a step, so the count must rise for problems that are not kept as well.
void problem_list::add_to(const std::string& part, std::string line) {
    ++count_;
    const auto at = per_part_.try_emplace(part).first;
    part_count& c = at->second;
    ++c.found;
    if (c.noted) return;  // the part's note counts it
    // Tested before the note is made: with the list full, `noted` stays false and each later
    // problem of the part is added to `dropped_` instead.
    if (kept_.size() >= max_kept) {
        ++dropped_;
        return;
    }
    c.noted = c.found > max_per_part;  // the note is worded when printed
    // A note has no text of its own but points at the part's key inside `per_part_`, so that entry
    // must stay where it is for as long as the note is kept.
    kept_.push_back(c.noted ? kept_line{"", &at->first} : kept_line{std::move(line), nullptr});
}

// Notes are worded only now, when the totals are final. A note exists only if the part's first
// max_per_part lines were kept, so the subtraction cannot go below 1; with a limit of 5 and 8
// found it says 3 more.
std::vector<std::string> problem_list::lines() const {
    const auto problems_text = [](size_t n) { return std::to_string(n) + " more problem" + (n == 1 ? "" : "s"); };
    std::vector<std::string> out;
    for (const kept_line& k : kept_) {
        if (!k.more_of) {
            out.push_back(k.text);
            continue;
        }
        const std::string& part = *k.more_of;
        const std::string more = problems_text(per_part_.at(part).found - max_per_part);
        out.push_back(part.empty() ? more + " of the file as a whole, not shown" : part + ": " + more + " here, not shown");
    }
    if (dropped_ > 0) out.push_back("and " + problems_text(dropped_) + ", not shown");
    return out;
}

std::string input_where(const std::string& name) {
    // A name that breaks the rule for parameters, say one with a space, is put in quotes so that
    // the message shows where it begins and ends.
    return "inputs." + (is_parameter_name(name) ? name : in_quotes(name));
}

// Takes exactly one dot: "blur.out" gives blur and out, while "a.b.c" and "blur" are refused with
// `ref` untouched. When the dot is right but a name is not, `ref` has already been filled, so only
// the return value tells whether it is good.
bool split_parameter_ref(const std::string& text, parameter_ref& ref) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || text.find('.', dot + 1) != std::string::npos) return false;
    ref.instance = text.substr(0, dot);
    ref.parameter = text.substr(dot + 1);
    return is_instance_name(ref.instance) && is_parameter_name(ref.parameter);
}

graph_file parse_graph_file(const std::string& text, problem_list& problems) {
    graph_file file;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        // or, for a number no double holds, "[json.exception.out_of_range.406] number overflow ...".
        // The parser quotes what it read last as it was: escaped, and cut.
        std::string what = e.what();
        const size_t detail = what.find("] ");
        // Hides the parameter `text` inside this block. Escaping comes before the cut, so the
        // limit applies to the length as shown.
        std::string text = escaped(detail == std::string::npos ? what : what.substr(detail + 2));
        constexpr size_t longest = 300;
        if (text.size() > longest) text = text.substr(0, longest) + "...";
        problems.add("", "not valid JSON: " + text);
        return file;
    }
    // Works on the text because the parsed tree no longer shows a repeated key, and only after the
    // parse because the scan relies on well-formed JSON.
    refuse_duplicate_keys(text, problems);
    if (!root.is_object()) {
        problems.add("", std::string("a graph file is a JSON object, got ") + type_name(root));
        return file;
    }
    check_keys(root, {"modules", "connections", "run", "exports"}, "", problems);

    // Does not return: the connections, run settings and exports are still read, so their problems
    // show up in the same run.
    if (!root.contains("modules") || !root["modules"].is_array() || root["modules"].empty()) {
        problems.add("", "\"modules\" must be a non-empty array of modules");
    } else {
        std::set<std::string> names;
        for (size_t i = 0; i < root["modules"].size(); ++i) {
            file_module m;
            read_module(root["modules"][i], "modules[" + std::to_string(i) + "]", m, problems);
            // Empty names are passed over: read_module has already reported them, and two modules
            // without a name are not a clash.
            if (!m.name.empty() && !names.insert(m.name).second)
                problems.add(m.where, "the name " + double_quoted(m.name) + " is used by an earlier module");
            file.modules.push_back(std::move(m));
        }
    }
    read_list(root, "connections", read_connection, file.connections, problems);
    if (root.contains("run")) read_settings(root["run"], "", "run", file.run, problems);
    read_list(root, "exports", read_export, file.exports, problems);
    // Comes last because a render texture may draw a module listed after it, so all the modules
    // must have been read. It also runs when problems were found and so has to cope with a partly
    // read file.
    render_texture_order(file, problems);  // unknown names and cycles among render textures
    return file;
}

}  // namespace qel_host
