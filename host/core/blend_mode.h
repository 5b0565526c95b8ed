// How particles and render outputs are blended into the frame: the one list
// of blend modes, the word a graph file or an option names each by and what
// it does.
//
//   X(name, meaning)
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#define QEL_BLEND_MODES(X)                                 \
    X(additive, "added to what is drawn already (glow)")   \
    X(alpha, "laid over what is drawn by their alpha")

namespace qel_host {

#define QEL_BLEND_MODE_ENUMERATOR(name, meaning) name,
enum class blend_mode { QEL_BLEND_MODES(QEL_BLEND_MODE_ENUMERATOR) };
#undef QEL_BLEND_MODE_ENUMERATOR

struct blend_mode_info {
    blend_mode mode;
    const char* word;
    const char* meaning;
};

#define QEL_BLEND_MODE_INFO(name, meaning) {blend_mode::name, #name, meaning},
constexpr blend_mode_info blend_modes[] = {QEL_BLEND_MODES(QEL_BLEND_MODE_INFO)};
#undef QEL_BLEND_MODE_INFO

// The mode a graph file or an option names `word`, if any.
inline std::optional<blend_mode> blend_mode_named(std::string_view word) {
    for (const blend_mode_info& m : blend_modes)
        if (word == m.word) return m.mode;
    return std::nullopt;
}

}  // namespace qel_host
