// One brain step that plans a stroll (the due stroll of an idle pet on a 5K display), and
// one layout of a 5120 x 2880 display followed by the legs of a whole lap round it. Each
// reports its 99th percentile as the counter p99_us (target ≤ 1000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <variant>
#include <vector>

#include "platform/idle_time.hpp"
#include "roam/brain/moves.hpp"
#include "roam/brain/tick.hpp"
#include "roam/place/layout.hpp"
#include "roam/place/legs.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace {

using namespace std::chrono_literals;

// Every sample returns the same instant and calendar values, so repeated steps see identical time.
// The last value, 20260302, must equal the day stored in the prepared state below.
class FixedClock final : public roam::ClockSource {
 public:
  explicit FixedClock(utils::Clock::Instant now) : now_(now) {}
  roam::Clock sample() const override { return {now_, 1000, 1'772'442'000'000, 10, 20260302}; }

 private:
  utils::Clock::Instant now_;
};

// The last input is always one second old, so the idle time does not vary between iterations.
class ActiveUser final : public platform::IdleTime {
 public:
  double seconds_since_input() const override { return 1.0; }
};

// The second rectangle starts 80 below the first and is 2775 high, which leaves 2880 - 80 - 2775 =
// 25 at the other end.
const std::vector<roam::place::Screen> FIVE_K{
    {{0, 0, 5120, 2880}, {0, 80, 5120, 2775}, 0},
};

// Reorders the samples in place, so their time order is lost afterwards. Without samples no
// counter is set.
void record_p99(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  auto p99 = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() * 99 / 100);
  std::nth_element(micros.begin(), p99, micros.end());
  state.counters["p99_us"] = *p99;
}

void BM_BrainTickPlansAStroll(benchmark::State& state) {
  utils::FakeClock clock;
  // An hour ahead of the fake clock, so a stroll due at clock.now() is already overdue when the
  // step samples the time.
  FixedClock source(clock.now() + 1h);
  ActiveUser idle;
  telemetry::Buffer telemetry(clock);
  std::atomic<bool> flag_up{false};
  roam::brain::Env env{source, idle, telemetry, flag_up};

  roam::place::Layout layout = roam::place::layout(FIVE_K, {}, "real-husky", 4);
  // Prepared once and then only copied: each iteration starts from this same state with a
  // different random seed.
  roam::State due = roam::new_state({}, source.sample(), 0x5EED);
  due.off.reset();
  due.last_roaming = true;
  due.saved.reported = true;
  due.intro_pending = false;
  due.daily.day = 20260302;
  due.mode = roam::brain::Mode::Home;
  // Called before the assignments below, so they have the last word over whatever this call does
  // to those fields.
  roam::brain::set_perimeter(due, layout.perimeter(), clock.now());
  due.just_out = false;
  due.round_pending = true;
  due.next_stroll_at = clock.now();

  std::vector<double> micros;
  micros.reserve(1 << 20);
  std::uint64_t seed = 1;
  double walks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    roam::State s = due;
    // Multiplying by an odd constant modulo 2^64 is one-to-one, so consecutive seeds give
    // distinct, widely spread values. Copying and seeding stay outside both timers.
    s.rng = (seed++) * 0x9E3779B97F4A7C15ull;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    roam::brain::brain_tick(s, env, roam::brain::input::Tick{});
    auto took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(s.act);
    // Steps that end in another act are timed as well; this only counts the share that became
    // walks.
    if (std::holds_alternative<roam::brain::act::Walk>(s.act)) walks += 1;
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  record_p99(state, micros);
  // About three due strolls in four become walks at energy 1 (the rest are fidgets).
  state.counters["walk_share"] = walks / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BrainTickPlansAStroll);

void BM_LayoutWithLegsOn5K(benchmark::State& state) {
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    roam::place::Layout layout = roam::place::layout(FIVE_K, {}, "", 0);
    // Dereferenced unchecked: the benchmark relies on this one-screen layout having a perimeter.
    roam::place::Perimeter p = *layout.perimeter();
    // Starts at half of across on the bottom edge and takes per() as its length, which makes the
    // walk one full lap.
    roam::place::Walk lap{{}, p.across / 2, 1, p.per(), roam::place::Edge::Bottom};
    auto legs = roam::place::legs(lap, p);
    auto took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(legs.data());
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  record_p99(state, micros);
}
BENCHMARK(BM_LayoutWithLegsOn5K);

}  // namespace
