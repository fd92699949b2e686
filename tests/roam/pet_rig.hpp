#pragma once
// A pet thread's loop driven step by step: a fake clock (local time is UTC), a real
// settings file and state file in a temporary home, the simulated platform, and a main
// thread that runs only when the test pumps it. Messages the main thread or the watchers
// post come back through the pet's own channel; settle() hands them to the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_platform.hpp"
#include "roam/brain/pet_harness.hpp"
#include "roam/loop.hpp"
#include "roam/pet.hpp"
#include "roam/saved/state_file.hpp"
#include "settings/store.hpp"
#include "support/settings_store_fixture.hpp"
#include "telemetry/buffer.hpp"

namespace roam_test {

struct Emitted {
  std::string event;
  std::string payload;
};

// One 1440 x 900 display with a menu bar of 25 points.
inline std::vector<roam::place::Screen> one_display() {
  return {{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 0}};
}

class PetRig {
 public:
  explicit PetRig(const std::function<void(PetRig&)>& before_start = {}) {
    // The app makes its data folder at start, before the pet thread runs.
    std::filesystem::create_directories(settings.folder);
    if (before_start) before_start(*this);
  }

  // Builds the loop and runs its start.
  void start() {
    auto ends = pet.channel.take_pet_ends();
    inbox.emplace(std::move(ends->receiver));
    loop = std::make_unique<roam::PetLoop>(deps(), std::move(ends->sender));
    loop->start();
  }

  roam::PetDeps deps() {
    auto f = sim.facilities();
    return roam::PetDeps{
        .pet = pet,
        .clock = clock,
        .clock_source = source,
        .idle = idle,
        .power = sim.power,
        .workspace = f.desktop.workspace,
        .windows = f.desktop.windows,
        .system = system(),
        .telemetry = telemetry,
        .settings = settings.store,
        .data_dir = data_dir,
        .previous_run_unclean = previous_run_unclean,
        .home = home,
        .run_on_main = [this](std::function<void()> fn) { main.push_back(std::move(fn)); },
        .emit_to_main = [this](const std::string& e, const std::string& p) { emitted.push_back({e, p}); },
        .tray_sync = [this] { ++tray_syncs; },
        .read_screens = [this] { return screens; },
        .fetch_level = [this] { ++level_fetches; },
        .apply_frame = [this](const roam::PetFrame& f) { frames.push_back(f); },
        .install_mouse_monitor = [this] { ++monitor_installs; },
    };
  }

  // The simulated pet system, or with a real compositing check in its place.
  platform::PetSystem system() {
    auto s = sim.pet.facilities();
    if (!compositing) return s;
    return platform::PetSystem{s.displays, s.preferences, s.av, s.session, s.mouse, s.timers, *compositing};
  }

  // Runs what was posted to the main thread and hands every message that came back to
  // the loop, until nothing is left.
  void settle() {
    for (int round = 0; round < 100; ++round) {
      bool any = false;
      auto jobs = std::exchange(main, {});
      for (auto& job : jobs) {
        job();
        any = true;
      }
      while (auto m = inbox->try_recv()) {
        loop->handle(std::move(*m));
        any = true;
      }
      if (!any) return;
    }
  }
  void send(roam::RoamMsg m) {
    loop->handle(std::move(m));
    settle();
  }
  void send(roam::RoamMsg::Kind kind) { send(roam::RoamMsg{.kind = kind}); }
  // Advances the clock and runs a timed-out pass (a Wake).
  void after(utils::Clock::Duration d) {
    clock.advance(d);
    send(roam::RoamMsg::Kind::Wake);
  }
  // The start hold is over and the screens list applied: the pet is out.
  void bring_out() {
    after(std::chrono::seconds(61));
  }
  void change_settings(const std::function<void(settings::AppSettings&)>& change) {
    ASSERT_TRUE(settings.store.update(change).has_value());
    send(roam::RoamMsg::Kind::SettingsChanged);
  }
  void recording(bool on) {
    pet.link.RECORDING = on;
    if (!on) pet.link.raise_quiet(clock.now());
    send(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Input, .input = roam::brain::input::Recording{on}});
  }
  std::vector<std::string> payloads(const std::string& event) const {
    std::vector<std::string> out;
    for (const auto& e : emitted) {
      if (e.event == event) out.push_back(e.payload);
    }
    return out;
  }
  roam::SavedState saved_file() const {
    return roam::load_roam_state(*data_dir / "pet_roam.json", source->sample().unix_ms).saved;
  }
  const roam::State& state() const { return loop->state(); }
  const roam::LoopFields& fields() const { return loop->fields(); }
  roam::PetRoamStatus status() const { return pet.status.get(); }

  settings_test::Env settings;
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{START_UNIX_S}}};
  std::shared_ptr<UtcClockSource> source = std::make_shared<UtcClockSource>(clock);
  UserIdle idle{clock};
  telemetry::Buffer telemetry{clock};
  platform::sim::SimPlatform sim{settings.home.path(), settings.home.path() / "mirn"};
  roam::Pet pet{clock.now()};
  std::optional<std::filesystem::path> data_dir = settings.folder;
  std::optional<std::string> home = settings.home.path().string();
  bool previous_run_unclean = false;
  platform::Compositing* compositing = nullptr;
  std::vector<roam::place::Screen> screens = one_display();
  std::vector<std::function<void()>> main;
  std::vector<Emitted> emitted;
  int tray_syncs = 0;
  int level_fetches = 0;
  std::vector<roam::PetFrame> frames;  // applied on the main thread
  int monitor_installs = 0;
  std::optional<roam::RoamReceiver> inbox;
  std::unique_ptr<roam::PetLoop> loop;
};

}  // namespace roam_test
