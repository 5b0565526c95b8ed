// Parsing the parameter spec strings of a module description.
//
// A module describes its inputs and outputs as text:
//
//   spec   = nothing | item { "," item }
//   item   = name ":" type [ "?" option ]
//   type   = a spec type of the list of parameter types (parameter_types.h:
//            "float", "float3", "float4", "mesh", "particlesystem",
//            "texture", "render") | "complex{" spec "}"
//   option = key "=" value              (no spaces in either)
//   name   = lower-case letters, digits and "_"
//
// Runs of spaces may stand before a name, on either side of a closing "}"
// and at the end of the spec text; they mean nothing. A complex item is a named
// group: it only structures the spec text, every other item names a parameter.
//
//   "num_rays:float?smooth=-1,center_color:float4"
//     -> num_rays (float, option smooth=-1), center_color (float4)
//
// The parser never recurses, and groups nest at most max_group_depth deep
// (every item carries its whole group path, so unbounded nesting would cost
// memory quadratic in the depth). A malformed spec raises spec_error, which
// names the character offset (0-based) and what was expected there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_error.h"

namespace qel_host {

// Far deeper than any module nests its groups.
constexpr size_t max_group_depth = 64;

struct spec_option {
    std::string key;
    std::string value;
    std::string text() const { return key + "=" + value; }
};

// What every item of a spec has.
struct spec_item {
    std::string name;
    std::optional<spec_option> option;
    std::vector<std::string> group_path;  // enclosing groups, outermost first
    size_t offset = 0;                    // where its name starts
};

// One complex{...} group.
struct spec_group : spec_item {};

// One parameter named by a spec.
struct spec_parameter : spec_item {
    std::string type;   // "float", "mesh", ... as written
    int type_code = 0;  // the parameter type code of `type`
};

struct parsed_spec {
    std::vector<spec_group> groups;          // in the order they open
    std::vector<spec_parameter> parameters;  // in the order they stand

    const spec_parameter* find(std::string_view name) const;
};

class spec_error : public host_error {
public:
    spec_error(size_t offset, const std::string& expected);
    size_t offset() const { return offset_; }
    // What the parser wanted at offset(), e.g. "':' after the name 'size'".
    const std::string& expected() const { return expected_; }

private:
    size_t offset_;
    std::string expected_;
};

// Parses one input or output spec. Parameter names must be unique within a
// spec (a host could not tell two of them apart); a repeated name is an error
// at the second one.
parsed_spec parse_spec(std::string_view spec);

// The type code of a spec type name ("float" -> 6), or 0 for none.
int type_code_of(std::string_view type_name);
// The type name that spec texts use for a type code (6 -> "float"), or "" for none.
std::string_view type_name_of(int type_code);

}  // namespace qel_host
