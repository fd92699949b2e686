/*
 * Decides whether a textual switch is on by normalising it and comparing it with a short list of
 * off words; the environment variant only fetches the text first.
 */
#include "utils/env_flag.hpp"

#include <array>
#include <cstdlib>
#include <string>

#include "utils/unicode.hpp"

namespace utils {

bool flag_value_enabled(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return false;
  const std::string word = to_lower(trim(*value));
  static constexpr std::array<std::string_view, 5> OFF{"", "0", "no", "off", "false"};
  for (auto off : OFF) {
    if (word == off) return false;
  }
  // Any other valid word turns the switch on, even "2" or "disabled".
  return true;
}

bool env_flag_enabled(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and one set to empty text take different paths, but both end as off.
  if (value == nullptr) return flag_value_enabled(std::nullopt);
  return flag_value_enabled(std::string_view(value));
}

}  // namespace utils
