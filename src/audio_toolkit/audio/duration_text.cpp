/*
 * Prints a duration in the largest unit, up to seconds, that leaves a whole part of at least one;
 * negative input prints as 0ns.
 */
#include "audio_toolkit/audio/duration_text.hpp"

#include <fmt/format.h>

namespace audio_toolkit::audio {

std::string duration_text(std::chrono::nanoseconds d) {
  if (d.count() < 0) d = std::chrono::nanoseconds(0);
  auto ns = static_cast<unsigned long long>(d.count());
  auto unit = [&](unsigned long long per, const char* suffix) {
    // Adding `per` keeps the remainder's leading zeros: 12,050,000 ns in ms gives 1050000, then
    // 050000, trimmed to 05 for "12.05ms".
    std::string frac = fmt::format("{}", ns % per + per).substr(1);  // zero-padded fraction
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return frac.empty() ? fmt::format("{}{}", ns / per, suffix)
                        : fmt::format("{}.{}{}", ns / per, frac, suffix);
  };
  if (ns >= 1'000'000'000ULL) return unit(1'000'000'000ULL, "s");
  if (ns >= 1'000'000ULL) return unit(1'000'000ULL, "ms");
  if (ns >= 1'000ULL) return unit(1'000ULL, "µs");
  return fmt::format("{}ns", ns);
}

}  // namespace audio_toolkit::audio
