// Does a module declare the parameters its specs list?
//
// Every parameter item of the input spec must be declared in the input list,
// and every item of the output spec in the output list, with the type code of
// its spec type. Declared parameters that a spec does not list are allowed
// (the sprite renderer declares "alpha", "size" and "angle" that way): they
// are reported as unlisted, not as problems.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/module_instance.h"
#include "core/spec_parser.h"
#include "parameter.h"

namespace qel_host {

enum class direction { input, output };
const char* to_string(direction d);

struct unlisted_parameter {
    direction dir;
    std::string name;
    int type_code;
};

struct declaration_report {
    std::vector<std::string> problems;  // one line each; empty when the declaration matches
    std::vector<unlisted_parameter> unlisted;
    bool ok() const { return problems.empty(); }
};

declaration_report check_declarations(const parsed_spec& input_spec, const parsed_spec& output_spec,
                                      const qel_param_list& inputs, const qel_param_list& outputs);

// Both specs of a declared module, parsed, and the check of its lists. A spec
// that does not parse is left out and its error is the first problem.
struct interface_check {
    std::optional<parsed_spec> input_spec;
    std::optional<parsed_spec> output_spec;
    declaration_report report;
};

interface_check check_module_interface(const module_instance& instance);

}  // namespace qel_host
