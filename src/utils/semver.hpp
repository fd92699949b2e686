#pragma once
// Semantic versions (major.minor.patch, optional "-pre" and "+build") and their
// precedence, as the updater and the update commands compare them.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace utils {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // empty for a release
  std::string build;  // ignored by precedence

  // Precedence order; build metadata does not count.
  std::strong_ordering operator<=>(const Semver& other) const;
  bool operator==(const Semver& other) const { return (*this <=> other) == 0; }
};

// Nothing for text that is not a semantic version (a leading "v" is not accepted).
std::optional<Semver> parse_semver(std::string_view text);

}  // namespace utils
