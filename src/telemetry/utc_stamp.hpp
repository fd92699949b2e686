#pragma once
// An event's UTC second, YYYY-MM-DDTHH:MM:SSZ, held inline: twenty characters are past the
// standard string's inline capacity, and every recorded event carries one, so a string
// would allocate on each call of a path any thread may take.
#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/core.h>

#include "utils/clock.hpp"

namespace telemetry {

class UtcStamp {
 public:
  static constexpr std::size_t SIZE = 20;

  // The stamp of a wall time, fractions cut off.
  static UtcStamp of(utils::Clock::WallTime at);
  // A stamp the caller formatted (the pet's daily summary carries its day); it must have
  // the stamp's form.
  static UtcStamp parse(std::string_view text);

  std::string_view view() const { return {chars_.data(), chars_.size()}; }
  bool operator==(const UtcStamp&) const = default;
  friend bool operator==(const UtcStamp& a, std::string_view b) { return a.view() == b; }

 private:
  UtcStamp() = default;
  std::array<char, SIZE> chars_{};
};

}  // namespace telemetry

template <>
struct fmt::formatter<telemetry::UtcStamp> : fmt::formatter<std::string_view> {
  auto format(const telemetry::UtcStamp& stamp, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(stamp.view(), ctx);
  }
};
