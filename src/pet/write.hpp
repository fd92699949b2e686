#pragma once
// The garden as the main window receives it: compact JSON through the project's one writer,
// every record an object with all its fields in declaration order; an absent invitation
// `pet` or friend `code` is null. Thai and other text is written as is.
#include <string>

#include "pet/records.hpp"

namespace pet {

std::string serialize_snapshot(const PetSnapshot& snapshot);

}  // namespace pet
