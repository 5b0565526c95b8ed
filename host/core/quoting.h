// How the host quotes names in its messages: 'mesh;solid;metaballs'.
#pragma once

#include <string>
#include <string_view>

namespace qel_host {

inline std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace qel_host
