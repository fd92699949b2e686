/*
 * Gathers one step's time in a single sample: instant and wall time from the injected clock, CPU
 * time straight from the process.
 */
#include "roam/brain/clock.hpp"

#include <time.h>

#include <chrono>

namespace roam {

Clock LocalClockSource::sample() const {
  Clock c;
  c.now = clock_.now();
  auto wall = clock_.wall_now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
  // A wall time before 1970 becomes 0, as the unsigned cast would make it huge.
  c.unix_ms = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  std::time_t secs = std::chrono::system_clock::to_time_t(wall);
  std::tm local{};
  if (localtime_r(&secs, &local)) {
    c.hour = static_cast<std::uint8_t>(local.tm_hour);
    // 5 March 2024 packs to 20240305, so later dates compare greater.
    c.day = static_cast<std::uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
  }
  timespec cpu{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) == 0) {
    c.cpu_ms = static_cast<std::uint64_t>(cpu.tv_sec) * 1000 + static_cast<std::uint64_t>(cpu.tv_nsec) / 1'000'000;
  }
  return c;
}

namespace brain {

double sleep_threshold_s(std::uint8_t hour) { return hour >= 6 && hour <= 21 ? 300.0 : 60.0; }

}  // namespace brain
}  // namespace roam
