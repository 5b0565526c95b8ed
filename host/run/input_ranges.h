// Inputs that a graph file sets outside the range their spec hint offers
// ("strength:float?min=0" set to -1). The range is the module's hint to a
// host about what to offer, not a limit: the value is used as it is, and the
// user hears of it once per input.
#pragma once

#include <string>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_plan.h"

namespace qel_host {

// One line per input of the file whose value (any component) lies outside
// its hint's range, e.g.
//   modules[2] "noise": inputs.strength: -1 is below 0, the lowest value the module offers; used as it is
std::vector<std::string> range_warnings(const graph_file& file, const graph_plan& plan);

}  // namespace qel_host
