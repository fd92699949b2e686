#pragma once
// After a paste into another application: the pet keeps still for a moment and learns
// whether the user talks to a coding agent.
#include <string_view>

#include "utils/clock.hpp"

namespace roam {

class Pet;

// Raises the quiet window, then posts a Pasted input: with the application and whether
// it is a coding tool when the bundle id is a known agent, else without an application.
void classify_destination_app(Pet& pet, const utils::Clock& clock, std::string_view bundle_id);

}  // namespace roam
