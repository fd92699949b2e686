// Recording an event with both rings full, so every call also drops the oldest entry:
// the per-call latency (p99 reported as the counter p99_us; target 5 µs) with 1 and 4
// threads recording into the one buffer, and beside it the thread CPU time per call
// (cpu_p99_us), which a loaded machine's waits for a core do not inflate. A call that
// waits for another thread's lock counts in the first, not the second. Reading a thread's
// CPU clock is a system call costing about as much as the call measured; the median cost
// of an empty reading is taken off each sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/cpu_time.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace {

telemetry::Buffer& full_buffer() {
  static telemetry::Buffer* const buffer = [] {
    auto* b = new telemetry::Buffer(utils::real_clock());
    for (std::size_t i = 0; i < telemetry::Buffer::RING_CAP; ++i) {
      b->record_span(telemetry::Span{.audio_ms = i, .session_id = "sess"});
      b->event(telemetry::DictationTiming{i, std::nullopt, 40, 55});
    }
    return b;
  }();
  return *buffer;
}

// What two readings of the thread's CPU clock with nothing between them show, median.
std::chrono::nanoseconds empty_cpu_reading() {
  std::vector<double> ns;
  for (int i = 0; i < 2001; ++i) {
    const auto start = bench_support::thread_cpu();
    ns.push_back(static_cast<double>((bench_support::thread_cpu() - start).count()));
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(bench_support::quantile(std::move(ns), 0.5)));
}

void BM_EventOnFullRings(benchmark::State& state) {
  auto& buffer = full_buffer();
  std::vector<double> micros;
  std::vector<double> cpu_micros;
  micros.reserve(1 << 20);
  cpu_micros.reserve(1 << 20);
  const auto reading = empty_cpu_reading();
  for (auto _ : state) {
    const auto cpu_start = bench_support::thread_cpu();
    const auto start = std::chrono::steady_clock::now();
    buffer.event(telemetry::PasteFailed{telemetry::PasteFailReason::NoReceipt});
    const auto took = std::chrono::steady_clock::now() - start;
    const auto cpu_took = std::max(bench_support::thread_cpu() - cpu_start - reading, std::chrono::nanoseconds(0));
    if (micros.size() < micros.capacity()) {
      micros.push_back(std::chrono::duration<double, std::micro>(took).count());
      cpu_micros.push_back(std::chrono::duration<double, std::micro>(cpu_took).count());
    }
  }
  // The uploader would drain the buffer; keep the wake-up permit from piling up meaning.
  (void)buffer.flush().try_take();
  if (micros.empty()) return;
  auto p99 = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() * 99 / 100);
  std::nth_element(micros.begin(), p99, micros.end());
  state.counters["p99_us"] = benchmark::Counter(*p99, benchmark::Counter::kAvgThreads);
  state.counters["cpu_p99_us"] =
      benchmark::Counter(bench_support::quantile(std::move(cpu_micros), 0.99), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_EventOnFullRings)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
