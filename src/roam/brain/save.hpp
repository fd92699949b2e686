#pragma once
// Saving the pet's record from its state.
#include "roam/brain/state.hpp"

namespace roam {

// Writes the saved record to the state's path when it is known. A failure is logged
// ("pet: cannot save pet_roam.json: …") and the state stays as it is; the next save tries
// again.
void save(const State& state);

}  // namespace roam
