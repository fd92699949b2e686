#pragma once
// CPU time beside wall-clock time: on a machine other builds keep busy, a wall-clock tail
// mostly measures the waits for a core, while the CPU time a call used is what the code
// itself costs.
#include <ctime>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_support {

// CPU time of the calling thread, or of the whole process, so far.
inline std::chrono::nanoseconds thread_cpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
inline std::chrono::nanoseconds process_cpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The q-quantile (0…1) of the values, by the nearest rank below; 0 when there are none.
inline double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const auto at = std::min(values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * q));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// "<prefix>p50_<unit>" and "<prefix>p99_<unit>" of the values.
inline void report_tails(benchmark::State& state, const std::string& prefix, const std::vector<double>& values,
                         const std::string& unit) {
  state.counters[prefix + "p50_" + unit] = quantile(values, 0.5);
  state.counters[prefix + "p99_" + unit] = quantile(values, 0.99);
}

}  // namespace bench_support
