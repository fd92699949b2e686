// Recording an event with both rings full, so every call also drops the oldest entry:
// the per-call latency (p99 reported as the counter p99_us; target 5 µs) with 1 and 4
// threads recording into the one buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

void BM_EventOnFullRings(benchmark::State& state) {
  auto& buffer = full_buffer();
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    buffer.event(telemetry::PasteFailed{telemetry::PasteFailReason::NoReceipt});
    auto took = std::chrono::steady_clock::now() - start;
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  // The uploader would drain the buffer; keep the wake-up permit from piling up meaning.
  (void)buffer.flush().try_take();
  if (micros.empty()) return;
  auto p99 = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() * 99 / 100);
  std::nth_element(micros.begin(), p99, micros.end());
  state.counters["p99_us"] = benchmark::Counter(*p99, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_EventOnFullRings)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
