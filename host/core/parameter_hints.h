// What the options of a parameter spec ("strength:float?min=0") mean to this
// host. Modules give them as hints; the host decides what to do with them:
//
//   min=V      controls offer values from V up; a lower value is used as it
//              is, with one warning per input
//   max=V      the same from above
//   smooth=-1  changes reach the module at once: a host that eases a control
//              toward a new setting over several frames does not for this
//              input (this host never eases, so it changes nothing here)
//
// Any other option is shown as it stands and otherwise ignored.
#pragma once

#include <optional>
#include <string>

#include "core/spec_parser.h"

namespace qel_host {

// The range a min= or max= option declares; both empty for other options.
struct hint_range {
    std::optional<float> min, max;
};
hint_range range_of(const std::optional<spec_option>& option);

// One sentence on what `option` means to a host, e.g. for "min=0":
// "a host offers values from 0 up; a lower value is used as it is, with a warning".
std::string hint_meaning(const spec_option& option);

// Why `value` lies outside `range`, e.g. "-1 is below 0, the lowest value the
// module offers", or "" when it lies inside.
std::string out_of_range(float value, const hint_range& range);

}  // namespace qel_host
