#pragma once
// The capsule's display control on the simulated platform with two displays, a real
// settings file and a fake clock; one timeline of the panel operations and events a user
// and the capsule page would observe, each with its time in milliseconds.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "actions/dictation_state.hpp"
#include "bridge/events.hpp"
#include "overlay/display.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/settings_store_fixture.hpp"
#include "support/temp_dir.hpp"

namespace overlay_test {

// Puts every event into the sim's call log, so that events and panel operations share one
// ordered timeline.
class EventLog final : public bridge::EventSink {
 public:
  explicit EventLog(platform::sim::Recorder& recorder) : recorder_(recorder) {}
  utils::Result<void> emit(const std::string& name, const std::string& payload) override {
    add("*", name, payload);
    return {};
  }
  utils::Result<void> emit_to(const std::string& label, const std::string& name, const std::string& payload) override {
    add(label, name, payload);
    return {};
  }

 private:
  void add(const std::string& target, const std::string& name, const std::string& payload) {
    (void)recorder_.record("event", fmt::format("{} {} -> {}", name, payload, target));
  }
  platform::sim::Recorder& recorder_;
};

// Main display A: 1440 × 900 at the origin; display B: 1920 × 1080 to its right, bottoms
// aligned. Both have a 25-point menu bar on top.
inline std::vector<platform::Monitor> two_displays() {
  using platform::sim::SimScreens;
  return {SimScreens::display({0, 0}, 1440, 900), SimScreens::display({1440, 0}, 1920, 1080)};
}

struct Capsule {
  test_support::TempDir home;
  platform::sim::SimPlatform sim{home.path(), home.path() / "mirn"};
  settings_test::Env env;
  utils::FakeClock clock;
  actions::DictationState state;
  EventLog events{sim.recorder};
  bool pointer_readable = true;
  int pet_redraws = 0;
  std::shared_ptr<overlay::Display> display;

  explicit Capsule(const std::string& settings_json = "{}", bool with_window = true) {
    if (settings_json != "{}") {
      auto patch = nlohmann::json::parse(settings_json);
      env.store.update_logged([&](settings::AppSettings& s) {
        if (patch.contains("overlay_style")) {
          s.overlay_style = *settings::from_wire_name<settings::OverlayStyle>(patch["overlay_style"].get<std::string>());
        }
        if (patch.contains("overlay_position")) {
          s.overlay_position =
              *settings::from_wire_name<settings::OverlayPosition>(patch["overlay_position"].get<std::string>());
        }
        if (patch.contains("overlay_mascot")) {
          s.overlay_mascot = *settings::from_wire_name<settings::OverlayMascot>(patch["overlay_mascot"].get<std::string>());
        }
      });
    }
    state.OVERLAY_ENABLED = env.store.get_settings().overlay_style != settings::OverlayStyle::None;
    sim.screens.set_monitors(two_displays(), 0);
    sim.screens.set_pointer(platform::Point{700, 450});
    if (with_window) {
      platform::WindowSpec spec;
      spec.label = overlay::LABEL;
      spec.size = {333, 65};
      (void)sim.windows.create(spec);
      (void)sim.panels.make_panel(overlay::LABEL);
    }
    display = overlay::Display::create(overlay::DisplayDeps{
        .loop = sim.loop,
        .windows = sim.windows,
        .panels = sim.panels,
        .screens = sim.screens,
        .keys = sim.event_hub,
        .clipboard = sim.clipboard,
        .events = events,
        .clock = clock,
        .settings = [this] { return env.store.get_settings(); },
        .state = state,
        .pointer_readable = [this] { return pointer_readable; },
        .tray_idle = [this] { events.emit("tray", "idle"); },
        .stop_pet_walk = [this] { events.emit("pet", "stop_walk"); },
        .pet_redraw = [this] { ++pet_redraws; },
    });
  }

  // Moves both clocks in 10 ms steps, so that every step lands on its own time.
  void advance_to(long long ms) {
    while (sim.clock.now().count() < ms) {
      sim.clock.advance(std::chrono::milliseconds(10));
      clock.advance(std::chrono::milliseconds(10));
    }
  }

  // Events and the panel's changes (frame reads left out), in order.
  std::vector<std::string> timeline() const {
    std::vector<std::string> out;
    for (const auto& call : sim.recorder.calls()) {
      if (call.op == "event") {
        out.push_back(fmt::format("{} {}", call.at.count(), call.detail));
      } else if (call.op.starts_with("panels.") && call.op != "panels.frame" && call.op != "panels.make_panel") {
        out.push_back(fmt::format("{} {} {}", call.at.count(), call.op, call.detail));
      }
    }
    return out;
  }

  // Only the lines that contain `filter`.
  std::vector<std::string> timeline(const std::string& filter) const {
    std::vector<std::string> out;
    for (const auto& line : timeline()) {
      if (line.find(filter) != std::string::npos) out.push_back(line);
    }
    return out;
  }
};

}  // namespace overlay_test
