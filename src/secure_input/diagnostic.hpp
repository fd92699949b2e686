#pragma once
// The keyboard diagnostic: for a few seconds a listener of its own, which swallows
// nothing, counts what reaches the app by kind only, and the report says whether secure
// entry was on and who held it. Modifier changes and mouse buttons arriving with no key
// presses is the mark of secure entry.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "olvo_keys/environment.hpp"

namespace platform {
class SecureInput;
class ProcessRunner;
}  // namespace platform

namespace secure_input {

// Counts only: which keys were pressed is never kept.
struct KeyboardDiagnosticReport {
  bool secure_input_enabled = false;
  std::optional<std::int32_t> culprit_pid;
  std::optional<std::string> culprit_name;
  std::uint32_t key_down = 0;
  std::uint32_t key_up = 0;
  std::uint32_t flags_changed = 0;
  std::uint32_t mouse = 0;
  std::uint32_t duration_ms = 0;
  bool operator==(const KeyboardDiagnosticReport&) const = default;
};

inline constexpr std::uint32_t DEFAULT_WINDOW_SECS = 10;
// The window asked for, clamped to 3…30 s; 10 s when none was asked.
std::uint32_t window_secs(std::optional<std::uint32_t> asked);

// Blocks the calling thread for the whole window (on env.clock). Fails with "Failed to
// create keyboard listener: {}" when no listener can start.
std::expected<KeyboardDiagnosticReport, std::string> keyboard_diagnostic(const olvo_keys::Environment& env,
                                                                         platform::SecureInput& secure_input,
                                                                         platform::ProcessRunner& processes,
                                                                         std::uint32_t window_secs);

// Compact JSON with the keys in the report's order.
std::string report_json(const KeyboardDiagnosticReport& report);

}  // namespace secure_input
