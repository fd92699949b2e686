// One press and one release of the dictation key on the simulated event hub, each timed
// from the moment the hub hands the event to the taps until the manager's receiver holds
// the hotkey event: tap callback, listener channel, manager thread, event channel.
#include <benchmark/benchmark.h>

#include <chrono>

#include "olvo_keys/manager.hpp"
#include "platform/event_tap.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_system.hpp"

namespace {

void BM_TapToManager(benchmark::State& state) {
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimEventHub hub{recorder};
  platform::sim::SimPermissions permissions{recorder};
  olvo_keys::Environment env{hub, permissions, utils::real_clock()};
  auto manager = olvo_keys::HotkeyManager::new_with_blocking(env);
  if (!manager) {
    state.SkipWithError(manager.error().message().c_str());
    return;
  }
  (void)(*manager)->register_hotkey(*olvo_keys::Hotkey::from_str("option_right"));
  bool down = false;
  for (auto _ : state) {
    down = !down;
    if (down) {
      hub.press_key(platform::tap_keys::OPTION_RIGHT);
    } else {
      hub.release_key(platform::tap_keys::OPTION_RIGHT);
    }
    auto event = (*manager)->recv_timeout(std::chrono::seconds(1));
    if (!event) {
      state.SkipWithError("no hotkey event");
      return;
    }
    benchmark::DoNotOptimize(event);
  }
}

BENCHMARK(BM_TapToManager)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
