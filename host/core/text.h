// How the host writes names and numbers into its texts: names in single
// quotes ('mesh;solid;metaballs'), floats as the shortest decimal text that
// reads back as the same float (0.1, not 0.100000001). Header only, so that
// every host layer (the drawing layer too, which links nothing of core)
// writes them one way.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace qel_host {

inline std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// Appends the shortest decimal text that reads back as exactly `v`.
inline void append_number(std::string& out, float v) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

}  // namespace qel_host
