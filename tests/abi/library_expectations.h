// What the module host must see in each of the four libraries: module counts,
// description texts, and every declared parameter with its list, type code,
// flags and default, in declaration order.
#pragma once

#include "built_plugins.h"  // the deliverable names of the plug-ins this build makes

#include <optional>
#include <string>
#include <vector>

namespace plugin_expectations {

enum class list_kind { in, out };

enum class default_kind {
    none,                // no set(): the parameter stays invalid
    numbers,             // the float components in `numbers`
    render_zero,         // a render output set to 0
    own_mesh,            // the module's own, still empty mesh
    own_particlesystem,  // the emitter's record: timestamp 0, an empty particle array
};

struct expected_parameter {
    list_kind list;
    std::string name;
    int type_code;
    bool declare_flag_a;
    bool declare_flag_b;
    default_kind default_value;
    std::vector<float> numbers;
};

struct expected_module {
    int index;
    std::string module_path;
    std::optional<std::string> description_text;  // nullopt: describe leaves it as the host gave it
    std::string input_spec;
    std::string output_spec;
    std::string component_kind;
    std::vector<expected_parameter> parameters;  // declaration order across both lists
    std::vector<std::string> unlisted_inputs;    // declared, not named by the input spec
};

struct expected_library {
    std::string name;
    int module_count;
    bool any_index_gives_its_module;  // create_new_module ignores the index
    std::vector<expected_module> modules;
};

// All four libraries, whether built or not.
const std::vector<expected_library>& all_libraries();

// The expectations of the libraries this build makes.
std::vector<const expected_library*> built_libraries();

// A library's name as a test name: "mesh.generators.shapes" -> "mesh_generators_shapes".
std::string test_name_of(const std::string& library);

}  // namespace plugin_expectations
