#pragma once
// A built app on the simulated platform with the tray installed over a real settings
// file, every neighbour the menu reaches recorded, and the resources of the source tree.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "platform/sim/sim_platform.hpp"
#include "roam/tray_link.hpp"
#include "support/settings_store_fixture.hpp"
#include "tray/tray.hpp"
#include "tray/tray_runtime.hpp"

namespace tray_test {

struct Neighbours {
  std::vector<std::string> calls;  // "navigate history", "show_main_window", "emit install-update" …
  std::vector<roam::RoamMsg> pet;
  bool logged_out = false;
  std::uint8_t ax_trust = 1;
  bool secure_input = false;
  std::optional<std::string> paste_notice;
  // Runs inside every model computation (set before any request).
  std::function<void()> model_hook;
};

struct TrayApp {
  explicit TrayApp(bool updates_locked = false) : locked(updates_locked) {
    framework::BuildOptions options;
    options.single_instance = false;
    app = std::make_unique<framework::App>(sim.facilities(), options);
    EXPECT_TRUE(app->build());
  }

  tray::TrayDeps deps() {
    auto& n = neighbours;
    return tray::TrayDeps{
        settings.store,
        settings.clock,
        "mirn v4.0.0",
        locked,
        [&n] {
          if (n.model_hook) n.model_hook();
          return n.logged_out;
        },
        [&n] { return n.ax_trust; },
        [&n] { return n.secure_input; },
        [&n](roam::RoamMsg m) { n.pet.push_back(std::move(m)); },
        link,
        [&n](const std::string& route) { n.calls.push_back("navigate " + route); },
        [&n] { n.calls.push_back("show_main_window"); },
        [&n] {
          n.calls.push_back("paste_last");
          return n.paste_notice;
        },
        [&n](const std::string& notice) { n.calls.push_back("notice " + notice); },
        [&n] { n.calls.push_back("cancel"); },
        [&n]() -> std::expected<void, std::string> {
          n.calls.push_back("open_accessibility_settings");
          return std::unexpected("no such pane");
        },
        [&n](const std::string& url) { n.calls.push_back("open " + url); },
        [&n](std::string_view event) { n.calls.push_back("emit " + std::string(event)); },
        "https://mirn.app/help",
    };
  }

  // Runs `body` on the main loop with the tray installed and its icon built, then exits.
  void run(const std::function<void(tray::TrayRuntime&)>& body) {
    sim.loop.queue([this, body] {
      runtime = tray::install(*app, deps());
      auto created = tray::create_icon(*runtime);
      EXPECT_TRUE(created.has_value());
      body(*runtime);
      sim.loop.queue([this] { app->exit(0); });
    });
    app->run(nullptr);
  }

  // From a thread that is not the main one, as most requests come.
  static void off_main(const std::function<void()>& fn) { std::thread(fn).join(); }

  settings_test::Env settings;

  // What the tray shares with the pet; its quiet window counts from the fixture's start.

  roam::TrayLink link{settings.clock.now()};
  platform::sim::SimPlatform sim{settings.home.path(), std::filesystem::path(MIRN_SOURCE_DIR) / "mirn"};
  Neighbours neighbours;
  bool locked = false;
  std::shared_ptr<tray::TrayRuntime> runtime;
  std::unique_ptr<framework::App> app;
};

// "id|text|enabled" per item, "-" for a separator.
inline std::vector<std::string> menu_lines(const std::vector<platform::TrayMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    if (item.separator) {
      out.emplace_back("-");
      continue;
    }
    out.push_back(item.id + "|" + item.text + (item.enabled ? "" : "|off") +
                  (item.accelerator ? "|" + *item.accelerator : ""));
  }
  return out;
}

}  // namespace tray_test
