// Inputs that a graph file sets outside the range their spec hint offers
// ("strength:float?min=0" set to -1). The range is the module's hint to a
// host about what to offer, not a limit: the value is used as it is, and the
// user hears of it once per input. Inputs set that the module never reads
// are said the same way.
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

// One line per input the file sets that its library's reference file says
// the module never reads (core/library_reference.h), e.g.
//   modules[1] "sprites": inputs.alpha: set, but the module never reads it ("Declared but never read: ...")
std::vector<std::string> never_read_warnings(const graph_file& file, const graph_plan& plan);

}  // namespace qel_host
