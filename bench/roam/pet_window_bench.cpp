// The pet's walk on the main thread, on the simulated panel: composing a walking frame and
// applying it (claim, sharing, move, render record, walk timer), and one tick of the walk
// timer that moves the window a step. Each reports its 99th percentile as p99_us (target
// ≤ 500).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/pet_panel_rig.hpp"

namespace {

using namespace std::chrono_literals;

struct Rig : test_support::PetPanelRig {
  Rig() : PetPanelRig([](const std::string&, const std::string& payload) { benchmark::DoNotOptimize(payload); }) {}

  std::vector<roam::place::Screen> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 25}};
  std::optional<roam::place::Layout> layout = roam::place::layout(screens, {}, "cat0", 3);
  settings::PetRoamSettings cat = [] {
    settings::PetRoamSettings s;
    s.character = "cat0";
    return s;
  }();

  roam::PetFrame compose(std::uint32_t seq) {
    roam::brain::View v;
    v.shown = true;
    v.pose = roam::brain::Pose::Walk;
    v.seq = seq;
    v.walk = roam::place::Walk{clock.now() - 300ms, 4, 1, 40, roam::place::Edge::Bottom};
    v.leg = roam::place::Leg{0, 4, 40, roam::place::Edge::Bottom, false};
    std::optional<roam::place::Rect> drag;
    auto frame = roam::compose_frame({v, layout, cat, 5, true, false, drag}).first;
    frame.emit = true;
    return frame;
  }
};

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  auto p99 = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() * 99 / 100);
  std::nth_element(micros.begin(), p99, micros.end());
  state.counters["p99_us"] = *p99;
}

void BM_ComposeAndApplyAWalkingFrame(benchmark::State& state) {
  Rig rig;
  std::vector<double> micros;
  micros.reserve(100'000);
  std::uint32_t seq = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    rig.window->apply_frame(rig.compose(++seq));
    auto took = std::chrono::steady_clock::now() - started;
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  report(state, micros);
}
BENCHMARK(BM_ComposeAndApplyAWalkingFrame);

void BM_OneWalkStep(benchmark::State& state) {
  Rig rig;
  std::vector<double> micros;
  micros.reserve(100'000);
  rig.window->apply_frame(rig.compose(1));
  std::size_t steps = 0;
  for (auto _ : state) {
    if (++steps % 39 == 0) {  // the leg ends: a new one starts
      state.PauseTiming();
      rig.window->apply_frame(rig.compose(static_cast<std::uint32_t>(steps)));
      state.ResumeTiming();
    }
    auto started = std::chrono::steady_clock::now();
    rig.clock.advance(167ms);  // the timer's tick moves the window a step
    auto took = std::chrono::steady_clock::now() - started;
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  report(state, micros);
}
BENCHMARK(BM_OneWalkStep);

}  // namespace
