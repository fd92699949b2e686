#pragma once
// The pet's window on the capsule's simulated panel: a settings store over a real file in a
// temporary home, one fake clock for the store, the window and its walk timer, and the
// capsule's stage. What the window sends the overlay page goes to `emit`.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "overlay/display.hpp"
#include "platform/sim/sim_platform.hpp"
#include "roam/mac/window.hpp"
#include "roam/pet.hpp"
#include "support/settings_store_fixture.hpp"

namespace test_support {

struct PetPanelRig {
  using Emit = std::function<void(const std::string& name, const std::string& payload)>;

  explicit PetPanelRig(Emit emit) {
    platform::WindowSpec spec;
    spec.label = overlay::LABEL;
    spec.size = {333, 65};
    (void)sim.windows.create(spec);
    (void)sim.panels.make_panel(overlay::LABEL);
    window = roam::mac::PetWindow::create(roam::mac::WindowDeps{
        .pet = pet,
        .clock = clock,
        .windows = sim.windows,
        .panels = sim.panels,
        .timers = timers,
        .mouse = sim.pet.mouse,
        .stage = [this] { return &stage; },
        .settings = [this] { return env.store.get_settings(); },
        .emit_to_overlay = std::move(emit),
    });
  }

  settings_test::Env env;
  platform::sim::SimPlatform sim{env.home.path(), env.home.path() / "mirn"};
  utils::FakeClock& clock = env.clock;
  roam::Pet pet{clock.now() - std::chrono::seconds(10)};
  platform::sim::SimMainLoopTimers timers{sim.recorder, sim.loop, clock};
  overlay::Stage stage;
  std::shared_ptr<roam::mac::PetWindow> window;
};

}  // namespace test_support
