// What the two particle modifiers share: taking the incoming record from a
// particle-system input.
#pragma once

#include "parameter.h"
#include "particles.h"

namespace fountain {

// The record held by `input`, or null when there is none to work on: the
// input is not valid, or (from a broken connection) its record has no
// particle array.
inline const qel_particlesystem* incoming_record(qel_param_particlesystem* input) {
    const qel_particlesystem* record = input ? input->value_address() : nullptr;
    return record && record->particles ? record : nullptr;
}

}  // namespace fountain
