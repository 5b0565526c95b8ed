/*
 * Builds the usage text and Markdown tables for the run settings, options and exit statuses, and
 * returns them as strings without printing. The rows come from the shared tables and the
 * QEL_RUN_OPTIONS list, so a new entry there appears here without an edit. The usage functions lay
 * out option entries through wrapped_entry; the Markdown function fills its cells from type_cell
 * and range_cell and escapes text through cell. Nothing is kept between calls, so they may run in
 * any order.
 */
#include "app/run_options.h"

#include <cmath>
#include <iterator>
#include <sstream>
#include <string_view>

#include "render/live_window.h"
#include "run/run_settings.h"
#include "run/run_status.h"

namespace qel_host_app {
namespace {

using qel_host::run_setting_info;
using qel_host::run_setting_kind;

// A lead of up to 22 characters shares its line with the description, leaving at least two spaces
// between them; 23 or more push the description to the next line.
constexpr size_t text_column = 24;  // where the usage text's descriptions start
constexpr size_t line_width = 100;

// "additive|alpha", as the usage text and the table show the choice.
std::string blend_choice() {
    std::string words;
    for (const qel_host::blend_mode_info& m : qel_host::blend_modes)
        words += (words.empty() ? "" : "|") + std::string(m.word);
    return words;
}

// The blend setting's value is spelled out from the list of blend modes; the other kinds show the
// placeholder in their table row.
std::string option_value(const run_setting_info& s) {
    return std::string(s.option) + " " + (s.kind == run_setting_kind::blend ? blend_choice() : std::string(s.value));
}

// `lead`, then `text` wrapped at line_width in a column from text_column
// (on the next line when `lead` reaches into it).
std::string wrapped_entry(const std::string& lead, const std::string& text) {
    std::string out = lead;
    out += lead.size() + 2 <= text_column ? std::string(text_column - lead.size(), ' ')
                                          : "\n" + std::string(text_column, ' ');
    size_t column = text_column;
    // Splitting at whitespace collapses runs of spaces and line breaks in the text into single
    // spaces.
    std::istringstream words(text);
    bool first = true;
    for (std::string word; words >> word; first = false) {
        // The 1 is the space before the word: at column 90 a 9-letter word still fits, ending at
        // 100, and a 10-letter one wraps. A word is never split, so one wider than the column runs
        // past the limit.
        if (!first && column + 1 + word.size() > line_width) {
            out += "\n" + std::string(text_column, ' ');
            column = text_column;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + "\n";
}

// Twelve significant digits keep large whole bounds readable: 1048576 stays as it is, where the
// stream's default of six would give 1.04858e+06. Trailing zeros are dropped.
std::string shown_bound(double v) {
    std::ostringstream text;
    text.precision(12);
    text << v;
    return text.str();
}

}  // namespace

std::string run_settings_usage() {
    std::string usage;
    std::string_view last_option;
    for (const run_setting_info& s : qel_host::run_setting_table) {
        // Only neighbours are compared, so settings that share an option must stand next to each
        // other in the table, or the option is listed twice.
        if (!*s.option || last_option == s.option) continue;  // no option, or one shared with the setting above
        last_option = s.option;
        std::string shown_default = s.shown_default;
        // Joins the defaults of the settings sharing this option: 640 followed by 480 reads
        // 640x480. The end test comes first, so the last row never looks past the table. Help and
        // value are taken from the first of them.
        for (const run_setting_info* next = &s + 1; next != std::end(qel_host::run_setting_table) &&
                                                    std::string_view(next->option) == s.option;
             ++next)
            shown_default += std::string("x") + next->shown_default;
        usage += wrapped_entry("  " + option_value(s), std::string(s.help) + " (default " + shown_default + ")");
    }
    return usage;
}

std::string run_options_usage() {
    std::string usage;
// Expanded once per option. The field and kind columns are unused here, and an empty value adds no
// space after the option.
#define QEL_RUN_OPTION_LINE(heading, field, option, value, kind, help) \
    usage += (*heading ? heading + std::string("\n") : "") +           \
             wrapped_entry("  " + std::string(option) + (*value ? " " : "") + value, help);
    QEL_RUN_OPTIONS(QEL_RUN_OPTION_LINE)
#undef QEL_RUN_OPTION_LINE
    usage += "keys of the --window window:\n";
    for (const qel_host::window_key& key : qel_host::window_keys) usage += wrapped_entry("  " + std::string(key.name), key.what);
    return usage + wrapped_entry("  Escape", "close the window");
}

std::string run_status_usage() {
    std::string usage = "exit status of run and demo:\n";
    for (const qel_host::run_status_info& status : qel_host::run_status_table) {
        std::string code = std::to_string(status.code);
        // Pads the code to four characters so the meanings line up. The subtraction is unsigned,
        // so a code must not be longer than four characters.
        usage += "  " + code + std::string(4 - code.size(), ' ') + status.meaning + "\n";
    }
    return usage;
}

namespace {

std::string type_cell(const run_setting_info& s) {
    const std::string unit = *s.unit ? std::string(" of ") + s.unit : "";
    // Without a default label the compiler can warn when a new kind has no case; the empty return
    // after the switch is for values outside the enumeration.
    switch (s.kind) {
    case run_setting_kind::folder: return "folder";
    case run_setting_kind::whole: return "whole number" + unit;
    case run_setting_kind::number:
    case run_setting_kind::bounded:
    case run_setting_kind::rate: return "number" + unit;
    case run_setting_kind::point: return "3 numbers";
    case run_setting_kind::colour: return "3 or 4 numbers";
    case run_setting_kind::blend: return "word";
    }
    return "";
}

std::string range_cell(const run_setting_info& s) {
    switch (s.kind) {
    case run_setting_kind::whole:
    // Here both bounds are allowed values, while the number and rate kinds below exclude theirs,
    // hence "above" and "below".
    case run_setting_kind::bounded: return shown_bound(s.low) + " to " + shown_bound(s.high);
    case run_setting_kind::number:
    case run_setting_kind::rate:
        if (std::isinf(s.low) && std::isinf(s.high)) return "any";
        if (std::isinf(s.high)) return "above " + shown_bound(s.low);
        return "above " + shown_bound(s.low) + ", below " + shown_bound(s.high);
    case run_setting_kind::colour: return shown_bound(s.low) + " to " + shown_bound(s.high) + " each";
    case run_setting_kind::point: return "any";
    case run_setting_kind::folder: return "a folder that can be made";
    case run_setting_kind::blend: {
        std::string words;
        for (const qel_host::blend_mode_info& m : qel_host::blend_modes)
            words += (words.empty() ? "" : "; ") + ("`" + std::string(m.word) + "`: ") + m.meaning;
        return words;
    }
    }
    return "";
}

// A table cell's text, its '|' escaped.
std::string cell(std::string_view text) {
    std::string out;
    // An unescaped bar, as in additive|alpha, would end the cell and shift the columns after it.
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

}  // namespace

std::string run_settings_markdown() {
    std::string table =
        "| key in `run` | option | type | range | default | what it sets |\n"
        "|---|---|---|---|---|---|\n";
    // Unlike the usage text, every setting gets its own row, including those without an option or
    // sharing one.
    for (const run_setting_info& s : qel_host::run_setting_table) {
        const std::string option = *s.option ? "`" + cell(option_value(s)) + "`" : "";
        // The key and the type go in unescaped, so neither a key nor a unit may contain a bar.
        table += "| `" + std::string(s.key) + "` | " + option + " | " + type_cell(s) + " | " + cell(range_cell(s)) +
                 " | `" + cell(s.shown_default) + "` | " + cell(s.help) + " |\n";
    }
    // The leading line break leaves a blank line, which ends the first table; without it these
    // rows would join the settings table.
    table += "\n| exit status | meaning |\n|---|---|\n";
    for (const qel_host::run_status_info& status : qel_host::run_status_table)
        table += "| " + std::to_string(status.code) + " | " + cell(status.meaning) + " |\n";
    return table;
}

}  // namespace qel_host_app
