/*
 * Loads plug-in libraries and turns each into plain entries by running its modules through their
 * life and copying out what they declare. The work nests: a folder scan calls the library step,
 * which calls the module step, which fills the parameter rows from the lists and the parsed specs.
 * The module and library steps each catch host_error and store its text in their own entry, so a
 * failure costs only that entry.
 */
#include "core/catalog.h"

#include "module.h"

namespace qel_host {

namespace {

void add_parameters(const qel_param_list& list, direction dir, const std::optional<parsed_spec>& spec,
                    std::vector<parameter_entry>& out) {
    // Null entries are skipped here because the interface check already reports them as problems.
    for (uint32_t i = 0; i < list.parameters.count; ++i) {
        qel_module_param_abs* p = list.parameters.data[i];
        if (!p) continue;
        parameter_entry e;
        e.dir = dir;
        e.name = to_string(p->name);
        e.type_code = p->type_code;
        e.type = std::string(type_name_of(p->type_code));
        e.declare_flag_a = p->declare_flag_a;
        e.declare_flag_b = p->declare_flag_b;
        e.default_value = summarize_value(*p);
        // Without a parsed spec there is nothing to look up, so the parameter keeps listed = false
        // with no group or option.
        if (const spec_parameter* item = spec ? spec->find(e.name) : nullptr) {
            e.listed = true;
            e.group_path = item->group_path;
            e.option = item->option;
        }
        out.push_back(std::move(e));
    }
}

module_entry catalog_module(const std::shared_ptr<const plugin_library>& library, int index,
                            qel_engine_state* engine_state) {
    // Built outside the try, so whatever was filled before a failure, such as the texts when
    // declare() throws, is still returned.
    module_entry entry;
    entry.index = index;
    try {
        std::unique_ptr<module_instance> instance = module_instance::create(library, index, engine_state);
        entry.texts = instance->texts();
        instance->declare();
        interface_check check = check_module_interface(*instance);
        if (check.input_spec) entry.input_groups = check.input_spec->groups;
        if (check.output_spec) entry.output_groups = check.output_spec->groups;
        // Both lists are read while the module is still declared, before release().
        add_parameters(instance->inputs(), direction::input, check.input_spec, entry.parameters);
        add_parameters(instance->outputs(), direction::output, check.output_spec, entry.parameters);
        entry.problems = std::move(check.report.problems);
        instance->release();
    } catch (const host_error& e) {
        entry.error = e.what();
    }
    return entry;
}

}  // namespace

library_entry catalog_library(const plugin_path& plugins, const std::string& name) {
    library_entry entry;
    entry.name = name;
    try {
        std::shared_ptr<const plugin_library> library = plugin_library::open(plugins, name);
        entry.path = library->path();
        entry.module_count = library->module_count();
        // Checked before the loop, which trusts the count: 4096 passes, 4097 throws, and the
        // handler below records it with path and count already set.
        if (entry.module_count > max_modules_per_library)
            throw host_error("library '" + name + "' answers " + std::to_string(entry.module_count) +
                             " modules, more than any library holds (" + std::to_string(max_modules_per_library) +
                             "); its get_num_modules is broken");
        // Shared by the library's modules, which live one at a time: each instance is gone before
        // the next is created.
        qel_engine_state engine_state{0, 0.0f};
        for (int index = 0; index < entry.module_count; ++index)
            entry.modules.push_back(catalog_module(library, index, &engine_state));
    } catch (const host_error& e) {
        entry.error = e.what();
    }
    return entry;
}

std::vector<library_entry> catalog_directory(const plugin_path& plugins) {
    std::vector<library_entry> libraries;
    for (const located_library& found : plugins.libraries()) {
        libraries.push_back(catalog_library(plugins, found.name));
        if (libraries.back().path.empty()) libraries.back().path = found.path;  // named even when it failed
        // Read whether or not the library loaded.
        if (!found.reference.empty()) libraries.back().reference = read_library_reference(found.reference);
    }
    return libraries;
}

}  // namespace qel_host
