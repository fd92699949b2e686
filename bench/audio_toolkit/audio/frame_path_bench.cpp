// The frame path per second of 48 kHz stereo input: the real-time callback's conversion
// and mix into the ring, then the worker's meter, resampler and framing. Reports how many
// seconds of audio one core processes per second ("x_realtime") and the heap allocations
// per second of audio after start-up ("allocs").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "audio_toolkit/audio/capture_ring.hpp"
#include "audio_toolkit/audio/frame_resampler.hpp"
#include "audio_toolkit/audio/input_callback.hpp"
#include "audio_toolkit/audio/visualizer.hpp"
#include "audio_toolkit/audio/signals.hpp"

namespace {

std::atomic<std::uint64_t> ALLOCATIONS{0};

}  // namespace

// Counting replacement of the global allocator (malloc underneath, so free is its match).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace audio_toolkit::audio {
namespace {

struct CountFrames final : FrameSink {
  std::size_t frames = 0;
  void on_frame(std::span<const float> frame) override {
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  }
};

void BM_FramePath48kStereo(benchmark::State& state) {
  constexpr std::uint32_t RATE = 48000;
  auto mono = audio_test::tone(440, RATE, RATE, 0.5);
  std::vector<float> stereo;
  for (float x : mono) {
    stereo.push_back(x);
    stereo.push_back(-x);
  }
  auto [producer, consumer] = CaptureRing::create(2 * RATE);
  InputCallbackState cb;
  cb.producer = std::move(producer);
  cb.transport = std::make_shared<CaptureTransportState>();
  cb.channels = 2;
  auto data = *make_input_data_fn(platform::SampleFormat::F32, std::move(cb));
  AudioVisualiser meter(RATE, meter_window_for(RATE), 16, 400.0f, 4000.0f);
  auto resampler = *FrameResampler::create(RATE, 16000, std::chrono::milliseconds(16));
  CountFrames sink;
  constexpr std::size_t BLOCK = 480;     // 10 ms per callback
  constexpr std::size_t PASS = RATE / 20;  // the worker's 50 ms passes

  auto run_one_second = [&] {
    for (std::size_t at = 0; at < stereo.size(); at += 2 * BLOCK) {
      data(stereo.data() + at, 2 * BLOCK);
      while (consumer.available() >= PASS) {
        RingRuns runs = consumer.peek(PASS);
        for (auto run : {runs.first, runs.second}) {
          if (run.empty()) continue;
          if (auto levels = meter.feed(run)) benchmark::DoNotOptimize(levels->data());
          resampler.push(run, sink);
        }
        consumer.release(PASS);
      }
    }
  };
  run_one_second();  // warm-up: everything is sized at start
  const std::uint64_t before = ALLOCATIONS.load();
  std::uint64_t seconds = 0;
  for (auto _ : state) {
    run_one_second();
    ++seconds;
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
  state.counters["allocs"] = static_cast<double>(ALLOCATIONS.load() - before) / static_cast<double>(seconds);
  state.counters["frames"] = static_cast<double>(sink.frames);
}
BENCHMARK(BM_FramePath48kStereo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace audio_toolkit::audio

BENCHMARK_MAIN();
