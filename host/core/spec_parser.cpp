/*
 * Turns a spec text into flat lists of groups and parameters, and maps type names to codes and
 * back through one shared table. The reader moves a single position forward and alternates two
 * steps: read an item, then read what follows it, which closes groups and consumes the comma. Open
 * groups are kept on a stack, next to a path of their names that is copied into each item. The
 * first mismatch throws with its offset, so a caller gets either a complete result or none.
 */
#include "core/spec_parser.h"

#include <unordered_map>

#include "core/text.h"
#include "parameter.h"

namespace qel_host {

namespace {

constexpr std::string_view group_keyword = "complex";

// "a type: render, float3, ..., particlesystem or complex{...}", from the one
// list of types.
std::string expected_type() {
    std::string text = "a type: ";
    for (const qel_parameter_type& t : qel_parameter_type_table) text += std::string(t.spec_type) + ", ";
    // Drops the ", " left behind the last type, so the text continues with " or complex{...}".
    text.erase(text.size() - 2);
    return text + " or " + std::string(group_keyword) + "{...}";
}

// ASCII ranges, independent of the locale. An upper-case letter ends the name: "numRays:float"
// fails at offset 3, where ':' was expected.
bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_type_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_option_value_char(char c) { return c > ' ' && c <= '~' && c != ',' && c != '{' && c != '}' && c != '?'; }
// A key stops at the first '=', but a value may hold more of them: "?a=b=c" gives key "a" and
// value "b=c".
bool is_option_key_char(char c) { return is_option_value_char(c) && c != '='; }

// Reads one spec from left to right. Open groups live on an explicit stack
// instead of the call stack.
class spec_reader {
public:
    explicit spec_reader(std::string_view spec) : spec_(spec) {}

    parsed_spec read() {
        bool at_list_start = true;  // where "nothing" is still allowed
        for (;;) {
            skip_spaces();  // spaces may stand before a name
            // Accepts "" and "g:complex{}", but not a trailing comma: after "a:float," the flag is
            // false, so read_item runs and fails at offset 8 for want of a name.
            const bool empty_list = at_list_start && (at_end() || peek() == '}');
            if (!empty_list && read_item()) {  // a group opened: its list starts now
                at_list_start = true;
                continue;
            }
            // The result is moved out, so a reader serves for one read() only.
            if (!read_after_item()) return std::move(result_);
            at_list_start = false;
        }
    }

private:
    struct open_group {
        // An index rather than a pointer, because opening a nested group appends to result_.groups
        // and may move its elements.
        size_t index;   // into result_.groups
        size_t offset;  // of its name
    };

    bool at_end() const { return pos_ >= spec_.size(); }
    char peek() const { return spec_[pos_]; }
    void skip_spaces() {
        while (!at_end() && peek() == ' ') ++pos_;
    }
    [[noreturn]] void fail(size_t offset, const std::string& expected) const {
        throw spec_error(offset, expected);
    }

    std::string_view take_while(bool (*accept)(char)) {
        const size_t start = pos_;
        while (!at_end() && accept(peek())) ++pos_;
        return spec_.substr(start, pos_ - start);
    }

    // name ":" type [ "?" option ]. Returns true when the item opened a group.
    bool read_item() {
        const size_t name_offset = pos_;
        const std::string_view name = take_while(is_name_char);
        if (name.empty()) fail(pos_, "a parameter name (lower-case letters, digits and '_')");
        if (at_end() || peek() != ':')
            fail(pos_, "':' after the name " + in_quotes(name) +
                           " (names hold only lower-case letters, digits and '_')");
        ++pos_;

        const size_t type_offset = pos_;
        const std::string_view type = take_while(is_type_char);
        if (type == group_keyword) {
            if (at_end() || peek() != '{') fail(pos_, "'{' right after 'complex'");
            // Checked before anything is pushed: with 64 groups open, the next one is refused at
            // its name.
            if (stack_.size() == max_group_depth)
                fail(name_offset, "an item, not a group: groups nest at most " + std::to_string(max_group_depth) +
                                      " deep");
            ++pos_;
            // The order matters: the index is taken before the group is appended, and item_at
            // copies path_ before this name joins it, so a group's own path holds only the groups
            // around it.
            stack_.push_back({result_.groups.size(), name_offset});
            result_.groups.push_back({item_at(name, name_offset)});
            path_.emplace_back(name);
            return true;
        }
        const int code = type_code_of(type);
        if (code == 0) fail(type_offset, expected_type());

        // Names are unique across the whole spec, not per group:
        // "a:complex{x:float},b:complex{x:float}" fails at offset 29. Group names are not entered
        // here, so they may repeat.
        auto [previous, fresh] = first_offset_of_name_.emplace(name, name_offset);
        if (!fresh)
            fail(name_offset, "a new parameter name: " + in_quotes(name) + " is listed already at offset " +
                                  std::to_string(previous->second));

        spec_parameter parameter{item_at(name, name_offset), std::string(type), code};
        parameter.option = read_option();
        result_.parameters.push_back(std::move(parameter));
        return false;
    }

    // An item named `name` at `offset`, in the groups open now.
    spec_item item_at(std::string_view name, size_t offset) const { return {std::string(name), {}, path_, offset}; }

    // [ "?" key "=" value ]
    std::optional<spec_option> read_option() {
        if (at_end() || peek() != '?') return std::nullopt;
        ++pos_;
        spec_option option;
        option.key = std::string(take_while(is_option_key_char));
        if (option.key.empty()) fail(pos_, "an option key after '?' (key=value, without spaces)");
        if (at_end() || peek() != '=') fail(pos_, "'=' after the option key " + in_quotes(option.key));
        ++pos_;
        option.value = std::string(take_while(is_option_value_char));
        if (option.value.empty()) fail(pos_, "an option value after '=' (without spaces)");
        return option;
    }

    // Closes groups and reads the separator after an item. Returns false at
    // the end of the spec text, true after a "," (another item follows).
    bool read_after_item() {
        // Loops because several groups can end in a row, as in "}}", before a comma or the end of
        // the text.
        for (;;) {
            if (at_end()) {
                if (!stack_.empty()) {
                    const open_group& g = stack_.back();
                    fail(pos_, "'}' to close the group " + in_quotes(result_.groups[g.index].name) +
                                   " opened at offset " + std::to_string(g.offset));
                }
                return false;
            }
            const char c = peek();
            if (c == ',') {
                ++pos_;
                return true;
            }
            if (c == '}') {
                if (stack_.empty()) fail(pos_, "',' or the end of the spec text (no group is open here)");
                ++pos_;
                // The option must touch the '}', since spaces are skipped only afterwards. It is
                // stored before the pop, while the stack still tells which group is closing.
                result_.groups[stack_.back().index].option = read_option();
                stack_.pop_back();
                path_.pop_back();
                skip_spaces();  // spaces may follow a closing "}"
                continue;
            }
            if (c == ' ') {
                // Kept so that the error points at the first space: "a:float ,b:float" fails at
                // offset 7, not at the comma.
                const size_t space_offset = pos_;
                skip_spaces();
                if (at_end() || peek() == '}') continue;  // before "}" and at the end they are allowed
                fail(space_offset,
                     "',' right after the item (spaces may stand only before a name, around '}' "
                     "and at the end of the spec text)");
            }
            // A second option also ends here: "x:float?a=1?b=2" fails at offset 11.
            fail(pos_, stack_.empty() ? "',' or the end of the spec text" : "',' or '}'");
        }
    }

    std::string_view spec_;
    size_t pos_ = 0;
    parsed_spec result_;
    std::vector<open_group> stack_;
    std::vector<std::string> path_;
    // The keys are views into the spec text, which must therefore outlive the reader.
    std::unordered_map<std::string_view, size_t> first_offset_of_name_;
};

}  // namespace

spec_error::spec_error(size_t offset, const std::string& expected)
    : host_error("at offset " + std::to_string(offset) + ": expected " + expected),
      offset_(offset),
      expected_(expected) {}

const spec_parameter* parsed_spec::find(std::string_view name) const {
    // Searches parameters only, not groups. The pointer refers into the vector, so it is invalid
    // once that vector is destroyed or reallocated.
    for (const spec_parameter& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// The result owns copies of all its strings, so the caller may drop the spec text afterwards.
parsed_spec parse_spec(std::string_view spec) { return spec_reader(spec).read(); }

int type_code_of(std::string_view type_name) {
    for (const qel_parameter_type& t : qel_parameter_type_table)
        if (t.spec_type == type_name) return t.code;
    return 0;
}

std::string_view type_name_of(int type_code) {
    for (const qel_parameter_type& t : qel_parameter_type_table)
        if (t.code == type_code) return t.spec_type;
    return {};
}

}  // namespace qel_host
