/*
 * Maps a fraction onto a range of seconds and supplies such fractions from a generator whose state
 * the caller keeps.
 */
#include "roam/brain/duration.hpp"

#include <algorithm>
#include <cmath>

namespace roam::brain {

namespace {

utils::Clock::Duration to_duration(double seconds) {
  // Far beyond any timetable; keeps the conversion to nanoseconds defined.
  constexpr double MOST_S = 1e9;
  double clamped = std::clamp(seconds, -MOST_S, MOST_S);
  return std::chrono::duration_cast<utils::Clock::Duration>(Seconds{clamped});
}

}  // namespace

utils::Clock::Duration duration_between(Seconds lo, Seconds hi, double t) {
  double l = lo.count();
  double h = hi.count();
  if (!std::isfinite(l)) return utils::Clock::Duration::zero();
  // A reversed range such as 5 s to 3 s gets span 0, so t has no effect.
  double span = std::isfinite(h) && h > l ? h - l : 0.0;
  double f = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  return to_duration(l + span * f);
}

Range scale_range(Range range, double factor) {
  if (factor == 1.0 || !std::isfinite(factor) || factor <= 0) return range;
  return {range.lo * factor, range.hi * factor};
}

double draw(std::uint64_t& rng) {
  // A zero state stays zero, so the seed must not be 0.
  std::uint64_t x = rng;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  rng = x;
  // Keeping 53 bits fits a double exactly, so 1 is never reached.
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

}  // namespace roam::brain
