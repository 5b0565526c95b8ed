// What the libraries of a plug-in directory offer: every module with its
// texts and its declared parameters, and what the library's reference file
// says about them, as `qel-host list` shows them.
//
// Each module is taken through its whole life to be listed: created,
// described, declared (the defaults are read from the declared parameters),
// checked against its specs, released and destroyed. A library or module
// that fails is listed with its error; the others are listed all the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/declaration_check.h"
#include "core/library_reference.h"
#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "core/plugin_path.h"
#include "core/spec_parser.h"

namespace qel_host {

// More modules than this in one library is taken for a broken count.
constexpr int max_modules_per_library = 4096;

struct parameter_entry {
    direction dir = direction::input;
    std::string name;
    int type_code = 0;
    std::string type;  // spec type name, or "" for a code without one
    bool declare_flag_a = false;
    bool declare_flag_b = false;
    value_summary default_value;  // as declare_parameters left it
    bool listed = false;          // named by the module's spec
    std::vector<std::string> group_path;
    std::optional<spec_option> option;
};

struct module_entry {
    int index = 0;
    module_texts texts;
    std::vector<spec_group> input_groups;
    std::vector<spec_group> output_groups;
    std::vector<parameter_entry> parameters;  // inputs, then outputs, each in declaration order
    std::vector<std::string> problems;        // declaration vs spec
    std::string error;                        // set when the module failed; the rest may be partial
};

struct library_entry {
    std::string name;
    std::string path;
    int module_count = 0;
    std::vector<module_entry> modules;
    std::string error;  // set when the library could not be loaded or counted
    reference_reading reference;  // its reference file, read by catalog_directory
};

library_entry catalog_library(const plugin_path& plugins, const std::string& name);

// Every library of the plug-in path (a directory, or several places), sorted
// by name, each from the place that offers it first, with the reference file
// beside that place's file. Throws host_error when a folder of the path
// cannot be read.
std::vector<library_entry> catalog_directory(const plugin_path& plugins);

}  // namespace qel_host
