/*
 * Parses version text into a Semver and orders two of them. The parser cuts the build and then the
 * pre-release off the end, checks both, and needs exactly three numbers in what is left.
 * Comparison goes through the numbers first and looks at the pre-release only when they tie. It
 * relies on the parser's checks, because it reads numeric identifiers without testing them again.
 */
#include "utils/semver.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace utils {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> number(std::string_view text) {
  // "0" passes and "01" does not.
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value above the 64-bit range is reported as an error here, so it is refused rather than
  // wrapped.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and empty text gives one empty part. Callers
// count on this to refuse stray dots. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool valid_identifiers(std::string_view text, bool numeric_rule) {
  for (auto part : split(text, '.')) {
    if (part.empty()) return false;
    bool ok = std::ranges::all_of(part, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    // With `numeric_rule`, "01" and numbers too large for 64 bits are refused; without it, "01" is
    // fine, as in "1.0.0+01".
    if (!ok || (numeric_rule && all_digits(part) && !number(part))) return false;
  }
  return true;
}

std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  // On bools true is greater than false, so the empty side wins and two empty sides are equal.
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release outranks a pre-release
  auto left = split(a, '.');
  auto right = split(b, '.');
  for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    bool left_number = all_digits(left[i]);
    bool right_number = all_digits(right[i]);
    if (left_number && right_number) {
      // The dereference needs identifiers that passed valid_identifiers with the numeric rule.
      // Comparing as numbers puts "9" before "10", which text order would not.
      if (auto order = *number(left[i]) <=> *number(right[i]); order != 0) return order;
    } else if (left_number != right_number) {
      // A numeric identifier ranks below one with letters: "1.0.0-1" comes before "1.0.0-alpha".
      return left_number ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto order = left[i].compare(right[i]) <=> 0; order != 0) {
      return order;
    }
  }
  // When the shared parts are equal the longer list wins: "alpha" comes before "alpha.1".
  return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering Semver::operator<=>(const Semver& other) const {
  if (auto order = major <=> other.major; order != 0) return order;
  if (auto order = minor <=> other.minor; order != 0) return order;
  if (auto order = patch <=> other.patch; order != 0) return order;
  return compare_pre(pre, other.pre);
}

std::optional<Semver> parse_semver(std::string_view text) {
  Semver version;
  // The build goes first because it may itself hold a '-': in "1.0.0+a-b" that dash must not start
  // a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  // Only the first dash separates, so "1.0.0-a-b" has the pre-release "a-b".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = text.substr(dash + 1);
    if (!valid_identifiers(version.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace utils
