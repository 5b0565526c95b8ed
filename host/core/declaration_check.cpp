/*
 * Compares what a module's specs list with what the module declared, and collects the differences
 * as lines of text. Each direction is checked both ways: from spec to list for missing, misplaced
 * or mistyped parameters, and from list to spec for null entries, repeats and unlisted names. The
 * module-level entry point parses the two spec texts first and feeds the results into that
 * comparison, so a spec error and the list problems end up in one report.
 */
#include "core/declaration_check.h"

#include <unordered_set>

#include "core/text.h"

namespace qel_host {

namespace {

std::string type_label(int type_code) {
    // The number is printed in either case, so a code without a name can still be told apart: "an
    // unknown type (N)".
    const std::string_view name = type_name_of(type_code);
    return (name.empty() ? std::string("an unknown type") : std::string(name)) + " (" +
           std::to_string(type_code) + ")";
}

// Each listed parameter of `spec` against the lists.
void check_listed(const parsed_spec& spec, direction dir, const qel_param_list& own,
                  const qel_param_list& other, declaration_report& report) {
    // The opposite direction is needed only for the message: a parameter missing from its own list
    // but present in the other was declared on the wrong side, which reads differently from one
    // not declared at all.
    const char* here = to_string(dir);
    const char* there = to_string(dir == direction::input ? direction::output : direction::input);
    for (const spec_parameter& item : spec.parameters) {
        const qel_module_param_abs* declared = find_parameter(own, item.name);
        if (!declared)
            report.problems.push_back(in_quotes(item.name) + " is listed as an " + here +
                                      (find_parameter(other, item.name) ? " but declared as an " + std::string(there)
                                                                        : " but not declared"));
        else if (declared->type_code != item.type_code)
            report.problems.push_back(std::string(here) + " " + in_quotes(item.name) + " is listed as " +
                                      type_label(item.type_code) + " but declared as " +
                                      type_label(declared->type_code));
    }
}

// Declared parameters the spec text does not name, and names declared twice.
void collect_unlisted(const parsed_spec& spec, direction dir, const qel_param_list& list,
                      declaration_report& report) {
    // Names met so far in this list only; the same name as an input and as an output is no repeat.
    std::unordered_set<std::string> seen;
    for (uint32_t i = 0; i < list.parameters.count; ++i) {
        const qel_module_param_abs* p = list.parameters.data[i];
        if (!p) {
            report.problems.push_back(std::string(to_string(dir)) + " list entry " + std::to_string(i) +
                                      " is null");
            continue;
        }
        std::string name = to_string(p->name);
        // The insert comes before the spec lookup, so a repeated name gives one problem line per
        // extra copy and at most one unlisted entry: declared three times, it yields two problems.
        // It copies the name, which leaves the string intact for the move below.
        if (!seen.insert(name).second) {
            report.problems.push_back(std::string(to_string(dir)) + " " + in_quotes(name) + " is declared twice");
            continue;
        }
        if (!spec.find(name)) report.unlisted.push_back({dir, std::move(name), p->type_code});
    }
}

}  // namespace

const char* to_string(direction d) { return d == direction::input ? "input" : "output"; }

declaration_report check_declarations(const parsed_spec& input_spec, const parsed_spec& output_spec,
                                      const qel_param_list& inputs, const qel_param_list& outputs) {
    declaration_report report;
    // Each call gets its own list first and the opposite one second; swapping them would report
    // correct parameters as misplaced.
    check_listed(input_spec, direction::input, inputs, outputs, report);
    check_listed(output_spec, direction::output, outputs, inputs, report);
    collect_unlisted(input_spec, direction::input, inputs, report);
    collect_unlisted(output_spec, direction::output, outputs, report);
    return report;
}

interface_check check_module_interface(const module_instance& instance) {
    interface_check check;
    std::vector<std::string> spec_problems;
    // The optional is assigned only once parsing succeeds, so an empty one means the text failed.
    // The error is kept aside because check.report is overwritten as a whole further down.
    auto parse = [&](std::optional<parsed_spec>& spec, const std::string& text, const char* which) {
        try {
            spec = parse_spec(text);
        } catch (const spec_error& e) {
            spec_problems.push_back(std::string(which) + " spec " + e.what());
        }
    };
    parse(check.input_spec, instance.texts().input_spec, "input");
    parse(check.output_spec, instance.texts().output_spec, "output");
    // A spec that did not parse lists nothing: its declared parameters all
    // come out unlisted and none is reported missing.
    const parsed_spec none;
    check.report = check_declarations(check.input_spec ? *check.input_spec : none,
                                      check.output_spec ? *check.output_spec : none, instance.inputs(),
                                      instance.outputs());
    // Put in front because a failed spec explains the entries that follow; with both failed, the
    // input error comes first, then the output error.
    check.report.problems.insert(check.report.problems.begin(), spec_problems.begin(), spec_problems.end());
    return check;
}

}  // namespace qel_host
