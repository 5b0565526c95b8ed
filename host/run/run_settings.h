// What the run settings' table (run_settings_table.h) gives every reader of
// a setting: where run_settings keeps it, the words its messages use, its
// reading from option text, and the range checks once the graph file and the
// command line have both had their say (check_run_settings, declared in
// graph_file.h). The graph file's JSON is read in
// graph_file.cpp with the same words and fields; the usage text and the
// settings table come from host/app/run_options.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "run/graph_file.h"
#include "run/run_settings_table.h"

namespace qel_host {

// Where run_settings keeps a setting; its type follows the setting's kind
// (whole: int or uint32_t; number and rate: float; ...).
using setting_field = std::variant<std::string*, int*, uint32_t*, float*, vector3*, color4*, blend_mode*>;

setting_field field_of(run_settings& run, run_setting s);
// Whether two settings are kept in one field (rate and frame_delta).
bool same_field(run_setting a, run_setting b);

// Where a reader finds a setting's value: the graph file's JSON or an
// option's text. Each answers false for a value that is not of its shape.
class setting_source {
public:
    virtual bool word(std::string& out) const = 0;                          // a text
    virtual bool whole(int64_t low, int64_t high, int64_t& out) const = 0;  // a whole number in [low, high]
    virtual bool number(float& out) const = 0;                              // one finite float
    virtual bool numbers(std::vector<float>& out) const = 0;                // a list of them

protected:
    ~setting_source() = default;
};

// Keeps the value of `source` in `run` when it is one of the setting's kind
// and lies in its range (a rate as seconds per frame); false when it does not.
bool read_setting(const setting_source& source, const run_setting_info& s, run_settings& run);

// The parts of a key: "camera" and "fov" of "camera.fov"; "" and "frames" of "frames".
std::string_view key_group(const run_setting_info& s);
std::string_view key_leaf(const run_setting_info& s);
// The keys that `group` ("" for "run" itself) may hold, a sub-object by its name.
std::vector<std::string> setting_keys(std::string_view group);

// "\"frames\" must be a whole number from 1 to 1000000" (named by its key leaf).
std::string file_value_problem(const run_setting_info& s);

// A whole number in [min, max] written in decimal, nothing else.
bool parse_whole(const std::string& text, long long min, long long max, long long& out);

// Every option that sets a setting, once each, in the table's order.
std::vector<std::string> setting_options();

// Applies the options, as given, over `run`; one problem line each for a
// value that does not fit and for two options that set one thing.
std::vector<std::string> apply_setting_options(const std::vector<std::pair<std::string, std::string>>& given,
                                               run_settings& run);

// The ranges of a render texture's camera, named `where` ("... render.camera").
std::vector<std::string> camera_problems(const orbit_camera& camera, const std::string& where);

}  // namespace qel_host
