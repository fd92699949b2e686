#pragma once
// Runs the user's paste script with the text as its only argument: no shell, absolute
// path to a regular executable owned by the user or root and not writable by others,
// standard streams on the null device, no inherited descriptors, and a deadline.
#include <chrono>
#include <expected>
#include <string>

#include "utils/clock.hpp"

namespace delivery::clipboard {

inline constexpr std::chrono::seconds SCRIPT_DEADLINE{10};
inline constexpr std::chrono::seconds SCRIPT_TERM_GRACE{1};

// Errors: "Failed to execute external script '{}': {}" and
// "External script '{}' failed with exit code Some(n)|None".
[[nodiscard]] std::expected<void, std::string> run_external_script(const std::string& path, const std::string& text,
                                                                   utils::Clock& clock);

}  // namespace delivery::clipboard
