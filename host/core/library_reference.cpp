/*
 * Reads a library's reference file into purpose sentences and answers lookups in them.
 * read_library_reference loads the bytes and parses them as JSON; read_shape and read_module then
 * walk the result and throw shape_error at the first thing that does not fit. The reader turns
 * that into one problem text, so a reading holds either the sentences of the whole file or none.
 * The lookups answer with an empty sentence for an unknown module or parameter instead of failing.
 */
#include "core/library_reference.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text.h"

namespace qel_host {

namespace {

using nlohmann::json;

// The lookups return references, so their empty answer must be an object that outlives the call.
const std::string no_sentence;

// Raised while reading a file's shape; the text says where and what is wrong.
struct shape_error {
    std::string text;
};

std::string kind_of(const json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "a text";
    if (v.is_boolean()) return "true or false";
    if (v.is_null()) return "null";
    return "a number";
}

// `where` names the place in the file: "'modules' -> 'mesh;x' -> 'purpose'".
std::string place(const std::string& where, const std::string& key) {
    return (where.empty() ? "" : where + " -> ") + in_quotes(key);
}

// Throws when `holds` is false; for a list under 'modules' the text reads "'modules' is a list,
// not an object of modules by module path".
void expect(const json& v, bool holds, const std::string& where, const char* wanted) {
    if (!holds) throw shape_error{where + " is " + kind_of(v) + ", not " + wanted};
}

std::string sentence(const json& v, const std::string& where) {
    expect(v, v.is_string(), where, "a text");
    return shown_sentence(v.get_ref<const std::string&>());
}

module_reference read_module(const json& v, const std::string& where) {
    expect(v, v.is_object(), where, "an object with \"purpose\" and \"parameters\"");
    module_reference module;
    for (const auto& [key, value] : v.items()) {
        const std::string at = place(where, key);
        if (key == "purpose") {
            module.purpose = sentence(value, at);
        } else if (key == "parameters") {
            expect(value, value.is_object(), at, "an object of texts by parameter name");
            for (const auto& [name, text] : value.items()) module.parameters[name] = sentence(text, place(at, name));
        } else {
            // An unknown key refuses the file, so a misspelt "purpose" is reported instead of
            // silently losing its sentence.
            throw shape_error{at + " is not a key of a module (\"purpose\", \"parameters\")"};
        }
    }
    return module;
}

library_reference read_shape(const json& doc) {
    expect(doc, doc.is_object(), "the file", "an object with \"modules\"");
    library_reference reference;
    for (const auto& [key, value] : doc.items()) {
        if (key != "modules") throw shape_error{in_quotes(key) + " is not a key of the file (\"modules\")"};
        expect(value, value.is_object(), in_quotes(key), "an object of modules by module path");
        for (const auto& [path, module] : value.items())
            reference.modules[path] = read_module(module, place(in_quotes(key), path));
    }
    return reference;
}

}  // namespace

const std::string& library_reference::module_purpose(const std::string& module_path) const {
    const auto it = modules.find(module_path);
    return it == modules.end() ? no_sentence : it->second.purpose;
}

const std::string& library_reference::parameter_purpose(const std::string& module_path,
                                                        const std::string& parameter) const {
    const auto module = modules.find(module_path);
    if (module == modules.end()) return no_sentence;
    const auto it = module->second.parameters.find(parameter);
    return it == module->second.parameters.end() ? no_sentence : it->second;
}

bool library_reference::never_read(const std::string& module_path, const std::string& parameter) const {
    // rfind from position 0 can match only at the very start, so the marker further into a
    // sentence does not count, and an empty sentence gives false.
    return parameter_purpose(module_path, parameter).rfind(never_read_marker, 0) == 0;
}

reference_reading read_library_reference(const std::string& file) {
    namespace fs = std::filesystem;
    reference_reading reading;
    reading.file = file;
    std::error_code ec;
    if (!fs::exists(file, ec)) return reading;
    reading.found = true;
    // file_size sets `ec` afresh, so the test below covers both a failed size query and a failed
    // open.
    const auto size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        reading.problem = "cannot be read";
        return reading;
    }
    // Checked before the text is read into memory; a file of exactly 1048576 bytes still passes.
    if (size > largest_reference_file) {
        reading.problem = "is larger than " + std::to_string(largest_reference_file / 1024) + " KiB";
        return reading;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    try {
        // The assignment happens only after the whole shape is read, so an exception leaves the
        // sentences empty.
        reading.sentences = read_shape(json::parse(text));
    } catch (const json::parse_error& e) {
        reading.problem = "is not JSON (at byte " + std::to_string(e.byte) + ")";
    } catch (const shape_error& e) {
        reading.problem = "is not a reference: " + e.text;
    }
    return reading;
}

}  // namespace qel_host
