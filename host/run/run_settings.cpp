/*
 * Reads, applies and checks run settings, driven by the rows of run_setting_table. field_of leads
 * from a row to the member of run_settings it sets; read_setting writes that member from a
 * setting_source, and the range checks read it back. Command-line text comes in through
 * text_source, split into parts when several rows share one option. Checking has two stages:
 * reading refuses malformed values and whole numbers, rates and colours out of range, while
 * check_run_settings finds the faults left in plain and bounded numbers and in points.
 */
#include "run/run_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace qel_host {

// Expands one row of QEL_RUN_SETTINGS to a case that returns the address of the row's member. The
// parameters must match the columns of that list in number and order, though only name and field
// are used.
#define QEL_RUN_SETTING_FIELD(name, key, option, value, kind, low, high, unit, label, shown_default, field, help) \
    case run_setting::name:                                                                                      \
        return &run.field;

// The result points into `run` and is good only as long as that object lives. Its pointer type has
// to suit the setting's kind, because callers take it out with std::get, which throws on another
// type.
setting_field field_of(run_settings& run, run_setting s) {
    switch (s) { QEL_RUN_SETTINGS(QEL_RUN_SETTING_FIELD) }
    return &run.frames;  // not reached: the switch names every setting
}

#undef QEL_RUN_SETTING_FIELD

// Two settings share a field when their addresses within one probe object are equal; with two
// probes the addresses would always differ.
bool same_field(run_setting a, run_setting b) {
    run_settings probe;
    return field_of(probe, a) == field_of(probe, b);
}

namespace {

// Both bounds are allowed. A NaN fails the comparisons and so counts as out of range.
bool in_range(const std::vector<float>& c, const run_setting_info& s) {
    return std::all_of(c.begin(), c.end(), [&](float x) { return x >= s.low && x <= s.high; });
}

// The whole text must be a number that a float can hold, so "1.5x", "inf" and "1e39" are refused.
// Empty text is caught first, since strtod would stop at its terminator and it would pass as 0.
// `out` changes only on success.
bool parse_float(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
    out = float(d);
    return true;
}

// Empty parts are kept, so n separators always give n + 1 parts: "1,,0" gives three and "" gives
// one. The number parsers then refuse the empty ones.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

std::string whole_text(double v) { return std::to_string(int64_t(v)); }

// A stream writes 180 as "180" and 0.5 as "0.5", where std::to_string would add trailing zeros.
std::string number_text(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

// " of degrees" after "a number" (`before` " of"), " degrees" after a number (" "); "" for no unit.
std::string of_unit(const run_setting_info& s, const char* before = " of ") {
    return *s.unit ? before + std::string(s.unit) : "";
}

// "additive or alpha"; quoted, as a graph file writes them.
std::string blend_words(bool quoted) {
    std::string words;
    for (size_t i = 0; i < std::size(blend_modes); ++i) {
        // Only the last word is joined with "or"; three words would read "a, b or c".
        if (i > 0) words += i + 1 == std::size(blend_modes) ? " or " : ", ";
        words += quoted ? "\"" + std::string(blend_modes[i].word) + "\"" : blend_modes[i].word;
    }
    return words;
}

// The settings an option sets: one, or several that share it.
std::vector<const run_setting_info*> settings_of_option(std::string_view option) {
    // Rows without an option hold an empty string, so an empty `option` must match nothing. The
    // result keeps table order, which decides which part of a shared value goes to which setting.
    std::vector<const run_setting_info*> settings;
    for (const run_setting_info& s : run_setting_table)
        if (!option.empty() && option == s.option) settings.push_back(&s);
    return settings;
}

// What a value must be, as a message says it: "a whole number of frames from
// 0 to 100"; for an option, as it is typed ("X,Y,Z", "additive or alpha").
std::string setting_expects(const run_setting_info& s, bool as_option) {
    switch (s.kind) {
    case run_setting_kind::folder: return as_option ? "a folder" : "a folder name";
    case run_setting_kind::whole:
        return "a whole number" + of_unit(s) + " from " + whole_text(s.low) + " to " + whole_text(s.high);
    case run_setting_kind::number: return "a number" + of_unit(s);
    case run_setting_kind::bounded:
        return "a number" + of_unit(s) + " from " + number_text(s.low) + " to " + number_text(s.high);
    case run_setting_kind::rate: return "a number" + of_unit(s) + " above " + number_text(s.low);
    case run_setting_kind::point: return as_option ? s.value : "3 numbers";
    case run_setting_kind::colour: return "3 or 4 numbers from " + number_text(s.low) + " to " + number_text(s.high);
    case run_setting_kind::blend: return blend_words(!as_option);
    }
    return "";
}

// "--frames needs a whole number from 1 to 1000000"; for a shared option,
// "--size needs WIDTHxHEIGHT, each from 1 to 8192 (e.g. 512x512)".
std::string option_value_problem(std::string_view option) {
    const std::vector<const run_setting_info*> settings = settings_of_option(option);
    if (settings.empty()) return std::string(option) + " sets no run setting";
    if (settings.size() == 1) return std::string(option) + " needs " + setting_expects(*settings[0], true);
    std::string names, example;
    for (const run_setting_info* s : settings) {
        names += (names.empty() ? "" : "x");
        // toupper is undefined for negative values, which a plain char may hold, hence the cast.
        for (char c : key_leaf(*s)) names += char(std::toupper(static_cast<unsigned char>(c)));
        example += (example.empty() ? "" : "x") + std::string(s->shown_default);
    }
    // The range comes from the first row alone, so the rows sharing an option need equal limits
    // for this message to be true of them all.
    return std::string(option) + " needs " + names + ", each from " + whole_text(settings[0]->low) + " to " +
           whole_text(settings[0]->high) + " (e.g. " + example + ")";
}

// An option's text as a setting's value: "12", "1,0.5,0", "alpha".
class text_source : public setting_source {
public:
    // Only a reference is kept: the text must outlive the source.
    explicit text_source(const std::string& text) : text_(text) {}
    bool word(std::string& out) const override {
        out = text_;
        return true;
    }
    bool whole(int64_t low, int64_t high, int64_t& out) const override {
        // parse_whole writes a long long, which need not be the same type as int64_t, so the value
        // passes through a local.
        long long n = 0;
        if (!parse_whole(text_, low, high, n)) return false;
        out = n;
        return true;
    }
    bool number(float& out) const override { return parse_float(text_, out); }
    bool numbers(std::vector<float>& out) const override {  // "1,0.5,0"
        // Any count of numbers is accepted here; read_setting checks it. After a false, `out` may
        // be partly filled and must not be used.
        const std::vector<std::string> parts = split(text_, ',');
        out.assign(parts.size(), 0.0f);
        for (size_t k = 0; k < parts.size(); ++k)
            if (!parse_float(parts[k], out[k])) return false;
        return true;
    }

private:
    const std::string& text_;
};

// Applies one option; returns the problem, or "" (an option that sets no
// setting is one: no part of its value finds a setting).
std::string apply_option(const std::string& option, const std::string& value, run_settings& run) {
    const std::vector<const run_setting_info*> settings = settings_of_option(option);
    // The value of an option with one setting is never split, so a folder named "box" stays whole.
    // An unknown option has no settings but at least one part, so the counts differ and it is
    // refused.
    const std::vector<std::string> parts = settings.size() == 1 ? std::vector<std::string>{value} : split(value, 'x');
    // Parts are read into a copy, so "640xabc" for a size changes neither the width nor the
    // height.
    run_settings changed = run;
    bool fits = parts.size() == settings.size();
    for (size_t k = 0; fits && k < parts.size(); ++k)
        fits = read_setting(text_source(parts[k]), *settings[k], changed);
    if (!fits) return option_value_problem(option);
    run = std::move(changed);
    return "";
}

bool given(const std::vector<std::pair<std::string, std::string>>& options, std::string_view option) {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == option; });
}

// "--rate and --frame-delta set the same thing (...)" for each two options
// given that set one field.
void refuse_options_for_one_field(const std::vector<std::pair<std::string, std::string>>& options,
                                  std::vector<std::string>& problems) {
    // Starting b after a looks at each pair of rows once and never pairs a row with itself.
    for (const run_setting_info& a : run_setting_table)
        for (const run_setting_info* b = &a + 1; b != std::end(run_setting_table); ++b) {
            // Rows without an option are passed over, as are two rows set by the same option, such
            // as the width and height of --size.
            if (!*a.option || std::string_view(a.option) == b->option || !given(options, a.option) ||
                !given(options, b->option) || !same_field(a.id, b->id))
                continue;
            // The relation is added only when the earlier row of the pair is the rate, so it
            // depends on the order of the table.
            const std::string relation = a.kind == run_setting_kind::rate
                                             ? std::string(" (") + b->unit + " per frame = 1 / " + a.key + ")"
                                             : "";
            problems.push_back(std::string(a.option) + " and " + b->option + " set the same thing" + relation +
                               "; give one");
        }
}

// "lie from -90 to 90 degrees", "be a finite number greater than 0", "lie
// strictly between 0 and 180 degrees".
std::string number_range(const run_setting_info& s) {
    if (s.kind == run_setting_kind::bounded)
        return "lie from " + number_text(s.low) + " to " + number_text(s.high) + of_unit(s, " ");
    // Both bounds infinite has to be tested first; the next test would match too and ask for a
    // number greater than -inf.
    if (std::isinf(s.low) && std::isinf(s.high)) return "be a finite number" + of_unit(s);
    if (std::isinf(s.high)) return "be a finite number" + of_unit(s) + " greater than " + number_text(s.low);
    return "lie strictly between " + number_text(s.low) + " and " + number_text(s.high) + of_unit(s, " ");
}

// What is wrong with the value of `s` in `run` beyond what reading it checks,
// or "": "distance must be a finite number greater than 0 (got -1)". A whole
// number or a rate never is: reading it (read_setting) refuses one out of range.
std::string range_fault(run_settings& run, const run_setting_info& s) {
    const setting_field field = field_of(run, s.id);
    if (s.kind == run_setting_kind::number || s.kind == run_setting_kind::bounded) {
        const float v = *std::get<float*>(field);
        const bool bounded = s.kind == run_setting_kind::bounded;
        // A bounded setting may equal its limits, a plain number may not: with a low of 0, a plain
        // 0 is a fault.
        if (std::isfinite(v) && (bounded ? v >= s.low && v <= s.high : v > s.low && v < s.high)) return "";
        return std::string(s.label) + " must " + number_range(s) + " (got " + number_text(v) + ")";
    }
    if (s.kind == run_setting_kind::point) {
        const vector3& p = *std::get<vector3*>(field);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) return "";
        return std::string(s.label) + " must be three finite numbers";
    }
    if (s.kind == run_setting_kind::colour) {
        const color4& c = *std::get<color4*>(field);
        // All four components are tested; the alpha that read_setting fills in for a three-number
        // colour is 1.
        if (in_range({c.r, c.g, c.b, c.a}, s)) return "";
        return std::string(s.label) + " must be " + setting_expects(s, false);
    }
    return "";
}

// The range problem of `s`, if any, into `problems`: named by `option` when
// the command line gave it, else by `file_where`.
void add_range_problem(run_settings& run, const run_setting_info& s, const std::string* option,
                       const std::string& file_where, std::vector<std::string>& problems) {
    const std::string fault = range_fault(run, s);
    if (!fault.empty()) problems.push_back((option ? *option : file_where) + ": " + fault);
}

// The last option of `given` that set the field of `s`, if any.
const std::string* option_that_set(const run_setting_info& s,
                                   const std::vector<std::pair<std::string, std::string>>& given) {
    // The last match wins because options are applied in order and a later one overwrites the
    // field. Fields are compared, not ids, so --rate is also found for the frame delta. The result
    // points into `given`.
    const std::string* found = nullptr;
    for (const auto& o : given)
        for (const run_setting_info* t : settings_of_option(o.first))
            if (same_field(t->id, s.id)) found = &o.first;
    return found;
}

}  // namespace

// Values are read into locals and stored only after their checks, so a false leaves `run` as it
// was. Plain and bounded numbers are stored without a look at their range, which
// check_run_settings must do afterwards.
bool read_setting(const setting_source& source, const run_setting_info& s, run_settings& run) {
    const setting_field field = field_of(run, s.id);
    std::string word;
    int64_t n = 0;
    float f = 0.0f;
    std::vector<float> c;
    switch (s.kind) {
    case run_setting_kind::folder:
        if (!source.word(word) || word.empty()) return false;
        *std::get<std::string*>(field) = word;
        return true;
    case run_setting_kind::whole:
        // The source enforces the limits, so the narrowing below loses nothing as long as the
        // table's limits fit the field's type.
        if (!source.whole(int64_t(s.low), int64_t(s.high), n)) return false;
        // Whole settings live in either an int or a uint32_t; get_if finds out which.
        if (int* const* i = std::get_if<int*>(&field)) **i = int(n);
        else *std::get<uint32_t*>(field) = uint32_t(n);
        return true;
    case run_setting_kind::number:
    case run_setting_kind::bounded:
    case run_setting_kind::rate: {
        const bool rate = s.kind == run_setting_kind::rate;
        // A rate is stored as its inverse, the frame delta: 25 becomes 0.04. The test is written
        // as a negation so that a NaN is refused as well.
        if (!source.number(f) || (rate && !(f > s.low))) return false;
        *std::get<float*>(field) = rate ? float(1.0 / double(f)) : f;
        return true;
    }
    case run_setting_kind::point:
        if (!source.numbers(c) || c.size() != 3) return false;
        *std::get<vector3*>(field) = vector3(c[0], c[1], c[2]);
        return true;
    case run_setting_kind::colour:
        // The count is checked before any component is used; a colour of three numbers gets an
        // alpha of 1.
        if (!source.numbers(c) || (c.size() != 3 && c.size() != 4) || !in_range(c, s)) return false;
        *std::get<color4*>(field) = color4(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0f);
        return true;
    case run_setting_kind::blend: {
        // A missing or unknown word gives an empty mode, and the field then keeps its value.
        const std::optional<blend_mode> mode = source.word(word) ? blend_mode_named(word) : std::nullopt;
        if (mode) *std::get<blend_mode*>(field) = *mode;
        return mode.has_value();
    }
    }
    return false;
}

// A key without a dot belongs to the top level, whose group is the empty view. The result points
// into the table's text and copies nothing.
std::string_view key_group(const run_setting_info& s) {
    const std::string_view key = s.key;
    const size_t dot = key.find('.');
    return dot == std::string_view::npos ? std::string_view() : key.substr(0, dot);
}

std::string_view key_leaf(const run_setting_info& s) {
    const std::string_view key = s.key;
    return key.substr(key.find('.') + 1);  // no dot: npos + 1 is 0, the whole key
}

std::vector<std::string> setting_keys(std::string_view group) {
    std::vector<std::string> keys;
    for (const run_setting_info& s : run_setting_table) {
        // For the empty group this yields the top-level keys and also each group's name. Only a
        // repeat of the previous key is dropped, so the rows of a group must stand together in the
        // table for its name to appear once.
        const std::string_view key = key_group(s) == group ? key_leaf(s) : group.empty() ? key_group(s) : "";
        if (!key.empty() && (keys.empty() || keys.back() != key)) keys.emplace_back(key);
    }
    return keys;
}

// Reads base 10 with both limits allowed. Trailing text is refused, so "12a" and "0x10" fail, and
// a number too long for the type fails through ERANGE. `out` is written only on success.
bool parse_whole(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < min || v > max) return false;
    out = v;
    return true;
}

std::string file_value_problem(const run_setting_info& s) {
    return "\"" + std::string(key_leaf(s)) + "\" must be " + setting_expects(s, false);
}

std::vector<std::string> setting_options() {
    std::vector<std::string> options;
    // Only neighbouring repeats are dropped, so rows that share an option must be adjacent for it
    // to be listed once.
    for (const run_setting_info& s : run_setting_table)
        if (*s.option && (options.empty() || options.back() != s.option)) options.emplace_back(s.option);
    return options;
}

// Conflicts between options are noted first, yet every option is still tried in the order given.
// One that fails leaves `run` unchanged while the others take effect, so `run` holds everything
// asked for only when the list comes back empty.
std::vector<std::string> apply_setting_options(const std::vector<std::pair<std::string, std::string>>& given,
                                               run_settings& run) {
    std::vector<std::string> problems;
    refuse_options_for_one_field(given, problems);
    for (const auto& [option, value] : given) {
        const std::string problem = apply_option(option, value, run);
        if (!problem.empty()) problems.push_back(problem);
    }
    return problems;
}

std::vector<std::string> check_run_settings(const run_settings& settings,
                                            const std::vector<std::pair<std::string, std::string>>& given) {
    // field_of needs a run it could change, hence the copy; nothing is written to it.
    run_settings run = settings;
    std::vector<std::string> problems;
    for (const run_setting_info& s : run_setting_table) {
        const std::string_view group = key_group(s);
        // A fault is blamed on the option that set the field, or else on its place in the file:
        // "run" for a top-level key, "run.camera" for one in the camera group.
        add_range_problem(run, s, option_that_set(s, given), group.empty() ? "run" : "run." + std::string(group),
                          problems);
    }
    return problems;
}

// The camera is placed in a default run so that the table's own camera rows can check it; the
// other settings are not looked at. With no option passed, every problem is named by `where`.
std::vector<std::string> camera_problems(const orbit_camera& camera, const std::string& where) {
    run_settings probe;
    probe.camera = camera;
    std::vector<std::string> problems;
    for (const run_setting_info& s : run_setting_table)
        if (key_group(s) == "camera") add_range_problem(probe, s, nullptr, where, problems);
    return problems;
}

}  // namespace qel_host
