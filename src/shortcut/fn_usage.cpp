/*
 * Asks the system's preference tool for one value and reads its printed text as a small number; a
 * missing tool, a failed run and unreadable text all end as nullopt.
 */
#include "shortcut/fn_usage.hpp"

#include <charconv>
#include <string>

#include "platform/process_runner.hpp"
#include "utils/unicode.hpp"

namespace shortcut {

std::optional<std::uint8_t> parse_fn_usage(std::string_view output) {
  const std::string text = utils::to_utf8_lossy(output);
  std::string_view number = utils::trim(text);
  if (number.starts_with('+')) number.remove_prefix(1);
  // A digit must follow the one dropped plus, so "++3" gives none.
  if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
  std::uint8_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // "256" fails as out of range, and "3x" fails because parsing stops before the end.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> fn_usage_type(platform::ProcessRunner* tool) {
  if (!tool) return std::nullopt;
  auto ran = tool->run(std::string(DEFAULTS_TOOL), {"read", "com.apple.HIToolbox", "AppleFnUsageType"});
  if (!ran || ran->exit_code != 0) return std::nullopt;
  return parse_fn_usage(ran->standard_output);
}

}  // namespace shortcut
