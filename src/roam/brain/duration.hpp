#pragma once
// Durations picked from a range by a fraction, and the xorshift64 draws that supply the
// fractions, so that a run repeats exactly from its seed.
#include <chrono>
#include <cstdint>

#include "utils/clock.hpp"

namespace roam::brain {

using Seconds = std::chrono::duration<double>;

struct Range {
  Seconds lo{0};
  Seconds hi{0};
  bool operator==(const Range&) const = default;
};

// lo + (hi − lo) × t, t clamped to 0..1 (a non-finite t counts as 0); lo when hi is
// shorter than lo or either bound is not finite (0 when lo itself is not), to the
// nanosecond.
utils::Clock::Duration duration_between(Seconds lo, Seconds hi, double t);
inline utils::Clock::Duration duration_between(Range range, double t) { return duration_between(range.lo, range.hi, t); }

// Both ends multiplied by `factor`; unchanged for factor 1 (and for a factor that is not
// a finite positive number, which no caller passes).
Range scale_range(Range range, double factor);

// Advances the xorshift64 state and answers a fraction uniform in [0, 1).
double draw(std::uint64_t& rng);

}  // namespace roam::brain
