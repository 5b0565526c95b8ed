// How the render textures of a graph file depend on each other, worked out
// from the file alone (no library, no GL).
//
// A render texture ({"render": {...}} on a texture input, see graph_file.h)
// belongs to the module whose input takes it and draws the modules its
// "draw" names. Those modules may use render textures of their own, which
// must be captured first: the capture order puts every texture after the
// textures of the modules it draws. A texture that draws the module using
// it, directly or through other render textures, would show itself while it
// is being drawn into; such a file is refused, as is a name that no module
// has.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "run/graph_file.h"

namespace qel_host {

// One render texture: file.modules[module].inputs[input].
struct render_texture_ref {
    size_t module;
    size_t input;
};

const render_pass_settings& settings_of(const graph_file& file, const render_texture_ref& ref);
// "modules[3] \"sprites\": inputs.texture", for messages.
std::string where_of(const graph_file& file, const render_texture_ref& ref);

// The render textures in capture order. Each problem (an unknown name, a
// texture drawing its own module, a cycle) is appended to `problems` as one
// line; the order is meaningful only when none was added.
std::vector<render_texture_ref> render_texture_order(const graph_file& file, problem_list& problems);

// The names of the modules that some render texture of the file draws.
std::unordered_set<std::string> names_drawn_into_textures(const graph_file& file);

}  // namespace qel_host
