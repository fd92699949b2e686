#pragma once
// What downloads killed before their move leave in the extras store: a strip's
// "<file>.<16 hex>.part" and the random-named temporary of a breed's ".done".
#include <cstddef>
#include <filesystem>
#include <optional>

namespace roam::extras {

// Removes those files from every breed folder of the store (regular files of this user
// only; links are never followed). Call at start, before any download can run.
// Answers how many went.
std::size_t remove_interrupted_downloads(const std::optional<std::filesystem::path>& app_data);

}  // namespace roam::extras
