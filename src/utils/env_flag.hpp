#pragma once
// Boolean switches read from the environment.
#include <optional>
#include <string_view>

namespace utils {

// A variable's value counts as on when it is valid UTF-8 that, trimmed of white space and
// lower-cased, is none of "", "0", "no", "off", "false". Absent (nullopt) is off.
bool flag_value_enabled(std::optional<std::string_view> value);

// flag_value_enabled applied to the variable's current value.
bool env_flag_enabled(const char* name);

}  // namespace utils
