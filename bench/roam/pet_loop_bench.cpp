// One Wake pass of the pet thread that scans 100 on-screen windows (none covers the
// display) on the simulated platform, with its tail (tray flags and status). Reports its
// 99th percentile as the counter p99_us (target ≤ 1000).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "kv_store/store.hpp"
#include "platform/sim/sim_platform.hpp"
#include "roam/loop.hpp"
#include "roam/pet.hpp"
#include "settings/store.hpp"
#include "telemetry/buffer.hpp"

namespace {

using namespace std::chrono_literals;

// Entry i adds i to the second and fourth values and 20 × i to the fifth, so no two entries are
// equal: entry 0 holds 40, 1000 and 0, entry 99 holds 139, 1099 and 1980.
std::vector<platform::WindowInfo> hundred_windows() {
  std::vector<platform::WindowInfo> windows;
  for (int i = 0; i < 100; ++i) {
    windows.push_back({0, 40.0 + i, 600, 1000 + i, 20.0 * i, 800, 1.0});
  }
  return windows;
}

void BM_WakePassScansAHundredWindows(benchmark::State& state) {
  // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array rather than
  // a pointer to a literal.
  char pattern[] = "/tmp/mirn-bench-XXXXXX";
  const std::filesystem::path home = ::mkdtemp(pattern);
  const auto data = home / "app-data";
  std::filesystem::create_directories(data);
  utils::FakeClock clock;
  kv_store::Registry registry([data] { return std::optional(data); }, clock);
  settings::SettingsStore store(registry, nullptr);
  telemetry::Buffer telemetry(clock);
  platform::sim::SimPlatform sim(home, home / "mirn");
  sim.desktop.set_window_list(hundred_windows());
  roam::Pet pet(clock.now());
  auto ends = pet.channel.take_pet_ends();
  std::vector<std::function<void()>> main;
  roam::PetDeps deps = roam::platform_pet_deps(pet, clock, sim.facilities(), telemetry, store);
  deps.data_dir = data;
  // Jobs for the main thread are only queued, so a timed pass pays for posting them and not for
  // running them.
  deps.run_on_main = [&main](std::function<void()> fn) { main.push_back(std::move(fn)); };
  deps.emit_to_main = [](const std::string&, const std::string&) {};
  deps.tray_sync = [] {};
  deps.read_screens = [] { return std::vector<roam::place::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 0}}; };
  deps.fetch_level = [] {};
  roam::PetLoop loop(std::move(deps), ends->sender);
  loop.start();
  // Out, with its screens list applied.
  clock.advance(61s);
  loop.handle(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Wake});
  // The exchange empties the queue before the jobs run, so a job that posts another does not grow
  // the vector being iterated. What the jobs send back is handled on the next line, before timing
  // starts.
  for (auto& job : std::exchange(main, {})) job();
  while (auto m = ends->receiver.try_recv()) loop.handle(std::move(*m));

  std::vector<double> micros;
  // Reserved up front so that push_back never reallocates; the size check below stops recording
  // after 100,000 passes.
  micros.reserve(100'000);
  for (auto _ : state) {
    state.PauseTiming();
    clock.advance(3s);  // the next window scan is due
    main.clear();
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    loop.handle(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Wake});
    auto took = std::chrono::steady_clock::now() - started;
    if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  if (!micros.empty()) {
    // The index stays below the size: 100,000 samples give 99,000, and a single sample gives 0.
    auto p99 = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() * 99 / 100);
    std::nth_element(micros.begin(), p99, micros.end());
    state.counters["p99_us"] = *p99;
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_WakePassScansAHundredWindows);

}  // namespace
