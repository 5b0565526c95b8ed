// How particles and render outputs are blended into the frame: added to what
// is drawn already (glow) or laid over it by their alpha.
#pragma once

namespace qel_host {

enum class blend_mode { additive, alpha };

}  // namespace qel_host
