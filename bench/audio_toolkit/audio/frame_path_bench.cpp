// The frame path per second of 48 kHz stereo input: the real-time callback's conversion
// and mix into the ring, then the worker's meter, resampler and framing. Reports how many
// seconds of audio one core processes per second ("x_realtime"), the thread CPU time per
// second of audio ("cpu_us"), the heap allocations per second of audio after start-up
// ("allocs", counted at malloc itself so C libraries are seen too), and whether the
// transforms ran their AVX2 build ("avx2").
//
// A second entry runs libsoxr (high quality, one thread) on the same input and the same
// conversion (stereo mixed to mono, 48 kHz to 16 kHz) and reports "cpu_ratio": the frame
// path's CPU time over libsoxr's. Run both entries together for the ratio.
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "audio_toolkit/audio/capture_ring.hpp"
#include "audio_toolkit/audio/capture_worker.hpp"
#include "audio_toolkit/audio/frame_resampler.hpp"
#include "audio_toolkit/audio/input_callback.hpp"
#include "audio_toolkit/audio/signals.hpp"
#include "audio_toolkit/audio/visualizer.hpp"

namespace {

std::atomic<std::uint64_t> ALLOCATIONS{0};

}  // namespace

// Every allocation in the process goes through these (operator new calls malloc), so the
// count covers our code, the C++ library and any C library on the path.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}

namespace audio_toolkit::audio {
namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t BLOCK = 480;       // 10 ms per device callback
constexpr std::size_t PASS = RATE / 20;  // the worker's 50 ms passes

// One second of speech-band sweeps, different on each channel so that the mix to mono
// keeps a full-scale, moving signal (no cancellation to silence).
const std::vector<float>& stereo_input() {
  static const std::vector<float> stereo = [] {
    auto left = audio_test::chirp(80.0, 7800.0, RATE, RATE, 0.5);
    auto right = audio_test::chirp(3000.0, 200.0, RATE, RATE, 0.4);
    std::vector<float> out;
    out.reserve(2 * RATE);
    for (std::size_t i = 0; i < RATE; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
    return out;
  }();
  return stereo;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds per second of audio of the frame path's last run; 0 until it has run.
double FRAME_PATH_CPU = 0.0;

// The worker's own sink: frames appended to a recording reserved as a recording start
// reserves it.
struct RecordFrames final : FrameSink {
  std::vector<float> recording;
  std::size_t frames = 0;
  RecordFrames() { recording.reserve(EXPECTED_RECORDING_SAMPLES); }
  void on_frame(std::span<const float> frame) override {
    handle_frame(frame, 0, nullptr, nullptr, recording);
    ++frames;
  }
};

void BM_FramePath48kStereo(benchmark::State& state) {
  const auto& stereo = stereo_input();
  auto [producer, consumer] = CaptureRing::create(2 * RATE);
  InputCallbackState cb;
  cb.producer = std::move(producer);
  cb.transport = std::make_shared<CaptureTransportState>();
  cb.channels = 2;
  auto data = *make_input_data_fn(platform::SampleFormat::F32, std::move(cb));
  AudioVisualiser meter(RATE, meter_window_for(RATE), 16, 400.0f, 4000.0f);
  auto resampler = *FrameResampler::create(RATE, 16000, std::chrono::milliseconds(16));
  RecordFrames sink;

  auto run_one_second = [&] {
    sink.recording.clear();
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
  run_one_second();  // start: everything is sized by now
  // Counted around the frame path only, so the benchmark library's own bookkeeping
  // between iterations does not show.
  std::uint64_t allocations = 0;
  const double cpu_before = thread_cpu_seconds();
  std::uint64_t seconds = 0;
  for (auto _ : state) {
    const std::uint64_t before = ALLOCATIONS.load(std::memory_order_relaxed);
    run_one_second();
    allocations += ALLOCATIONS.load(std::memory_order_relaxed) - before;
    ++seconds;
  }
  FRAME_PATH_CPU = (thread_cpu_seconds() - cpu_before) / static_cast<double>(seconds);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
  state.counters["cpu_us"] = FRAME_PATH_CPU * 1e6;
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(seconds);
  state.counters["frames"] = static_cast<double>(sink.frames);
  // 1 where the transforms ran their AVX2 build, 0 where the CPU took the baseline one.
  state.counters["avx2"] = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1.0 : 0.0;
}
BENCHMARK(BM_FramePath48kStereo)->Unit(benchmark::kMillisecond);

void BM_Soxr48kStereoTo16kMono(benchmark::State& state) {
  const auto& stereo = stereo_input();
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t soxr = soxr_create(RATE, 16000, 1, &error, &io, &quality, &runtime);
  if (error != nullptr) {
    state.SkipWithError(error);
    return;
  }
  std::vector<float> mono(PASS);
  std::vector<float> out(PASS);
  std::size_t mono_len = 0;

  auto run_one_second = [&] {
    for (std::size_t at = 0; at < stereo.size(); at += 2 * BLOCK) {
      for (std::size_t i = 0; i < BLOCK; ++i) {
        mono[mono_len + i] = (stereo[at + 2 * i] + stereo[at + 2 * i + 1]) * 0.5f;
      }
      mono_len += BLOCK;
      if (mono_len == PASS) {
        std::size_t used = 0, made = 0;
        soxr_process(soxr, mono.data(), PASS, &used, out.data(), out.size(), &made);
        benchmark::DoNotOptimize(out.data());
        mono_len = 0;
      }
    }
  };
  run_one_second();
  const double cpu_before = thread_cpu_seconds();
  std::uint64_t seconds = 0;
  for (auto _ : state) {
    run_one_second();
    ++seconds;
  }
  const double cpu = (thread_cpu_seconds() - cpu_before) / static_cast<double>(seconds);
  soxr_delete(soxr);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
  state.counters["cpu_us"] = cpu * 1e6;
  if (FRAME_PATH_CPU > 0.0) state.counters["cpu_ratio"] = FRAME_PATH_CPU / cpu;
}
BENCHMARK(BM_Soxr48kStereoTo16kMono)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace audio_toolkit::audio
