#pragma once
// What the fn (globe) key does, as the system's preference tool reports it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {
class ProcessRunner;
}

namespace shortcut {

inline constexpr std::string_view DEFAULTS_TOOL = "/usr/bin/defaults";

// The preference's number, 0 to 255; none when there is no tool (`tool` null), it cannot
// start, it ends other than with status 0, or it prints something else. Blocks until the
// tool has ended.
std::optional<std::uint8_t> fn_usage_type(platform::ProcessRunner* tool);

// The tool's answer read as an unsigned 8-bit decimal: blanks around it and one leading
// "+" allowed.
std::optional<std::uint8_t> parse_fn_usage(std::string_view output);

}  // namespace shortcut
