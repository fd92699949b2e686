// The journal must keep up with 16 kHz audio at well under 1% of one core (its work per
// second of audio: 16,000 conversions, ten unbuffered appends and one flush), and the
// queue's start-up listing of 1,000 waiting dictations must take under 50 ms.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "queue/capture/capture.hpp"
#include "queue/queue.hpp"
#include "support/temp_dir.hpp"

namespace {

double cpu_seconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  auto secs = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

queue::QueueItem recording_item() {
  queue::QueueItem item;
  item.id = *queue::new_id();
  item.recorded_at = 1'700'000'000;
  item.next_at = item.recorded_at + 5;
  item.last_error = "recording";
  return item;
}

// One minute of audio in 100 ms frames per iteration. Reported: the CPU the whole
// process spent per second of audio, as a share of one core (must stay below 0.01).
void BM_JournalMinuteOfAudio(benchmark::State& state) {
  test_support::TempDir tmp;
  queue::Queue q{utils::real_clock()};
  q.init(tmp.path());
  std::vector<float> frame(1600);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<float>(i % 100) / 100.0f - 0.5f;
  double cpu = 0;
  double audio_s = 0;
  for (auto _ : state) {
    double before = cpu_seconds();
    auto journal = queue::capture::Capture::start(q, recording_item());
    journal->allow();
    for (int n = 0; n < 600; ++n) journal->push(frame);
    journal->discard();
    journal->ended().wait();
    cpu += cpu_seconds() - before;
    audio_s += 60;
  }
  state.counters["core_share"] = cpu / audio_s;
}
BENCHMARK(BM_JournalMinuteOfAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start-up scan: 1,000 records beside their audio.
void BM_ListThousandItems(benchmark::State& state) {
  test_support::TempDir tmp;
  queue::Queue q{utils::real_clock()};
  q.init(tmp.path());
  std::vector<float> second(16'000, 0.25f);
  for (int i = 0; i < 1000; ++i) {
    auto item = q.enqueue({.samples = second, .app_bundle_id = "com.apple.TextEdit", .history_id = i,
                           .operation_id = *queue::new_id()});
    if (!item) state.SkipWithError("enqueue failed");
  }
  for (auto _ : state) {
    auto items = q.list();
    if (items.size() != 1000) state.SkipWithError("not every item listed");
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_ListThousandItems)->Unit(benchmark::kMillisecond);

}  // namespace
