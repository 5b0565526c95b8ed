// The memory a graph's textures take, checked before the run against a
// budget (--texture-memory), so that one file cannot take the machine: two
// thousand render textures of 1 x 1 pixels took 7.4 GB and minutes before
// anything was refused.
//
// The estimate follows what was measured with Mesa's software driver: a
// render texture costs about 3.7 MiB whatever its size (its pixel buffer,
// contexts and surfaces), plus its pixels four times over (colour and depth
// in the pixel buffer, the texture, the capture's copy); an image its pixels
// held by the host and uploaded with mipmaps (a third more), twice.
#pragma once

#include <cstdint>

#include "run/graph_file.h"
#include "run/graph_textures.h"

namespace qel_host {

// One problem when the estimate is above `budget_mib` MiB.
void check_texture_memory(const graph_file& file, const texture_images& images, uint64_t budget_mib,
                          problem_list& problems);

}  // namespace qel_host
