// Keys given twice in one JSON object. A JSON reader keeps one of the two
// values and says nothing, so a graph file's second "frames" would quietly
// win; the graph file reader refuses them instead, with the key and its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel_host {

struct duplicate_key {
    std::string key;  // as its object names it, escapes read
    size_t line;      // of its second appearance, from 1
};

// Every key of `json_text` that its object has already given, in text order.
// `json_text` is JSON that a parser has accepted: anything else gives no
// useful answer (and no crash).
std::vector<duplicate_key> find_duplicate_keys(std::string_view json_text);

}  // namespace qel_host
