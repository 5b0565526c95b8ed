#include "run/json_duplicate_keys.h"

#include <nlohmann/json.hpp>
#include <set>

namespace qel_host {

namespace {

// One open object or array. In an object, a string read while a key is
// expected is a key: after '{' and after ',', until the ':'.
struct open_value {
    bool object;
    bool expect_key;
    std::set<std::string> keys;
};

// The string starting at the quote `at`; `at` is left on its closing quote.
std::string read_string(std::string_view text, size_t& at) {
    const size_t start = at++;
    bool escaped = false;
    for (; at < text.size() && (escaped || text[at] != '"'); ++at) escaped = !escaped && text[at] == '\\';
    const std::string_view raw = text.substr(start, at - start + 1);
    if (raw.find('\\') == std::string_view::npos) return std::string(raw.substr(1, raw.size() - 2));
    try {
        return nlohmann::json::parse(raw).get<std::string>();  // "\u0061" and "a" are one key
    } catch (const nlohmann::json::exception&) {
        return std::string(raw);
    }
}

}  // namespace

std::vector<duplicate_key> find_duplicate_keys(std::string_view text) {
    std::vector<duplicate_key> found;
    std::vector<open_value> open;
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        switch (text[at]) {
        case '\n': ++line; break;
        case '{': open.push_back({true, true, {}}); break;
        case '[': open.push_back({false, false, {}}); break;
        case '}':
        case ']':
            if (!open.empty()) open.pop_back();
            break;
        case ',':
            if (!open.empty()) open.back().expect_key = open.back().object;
            break;
        case ':':
            if (!open.empty()) open.back().expect_key = false;
            break;
        case '"': {
            const size_t key_line = line;
            std::string s = read_string(text, at);
            if (open.empty() || !open.back().expect_key) break;
            if (!open.back().keys.insert(s).second) found.push_back({std::move(s), key_line});
            break;
        }
        default: break;
        }
    }
    return found;
}

}  // namespace qel_host
