#pragma once
// The pet's window over the app's own GTK panels on a test's X display: a real clock,
// main-loop timers, the XI2 mouse monitor, a settings file in a temporary home, and the
// screens as the pet's placement reads them. Include after GoogleTest, like the session
// pieces it goes with.
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "platform/linux/pet_window_facilities.hpp"
#include "roam/mac/window.hpp"
#include "roam/pet.hpp"
#include "support/linux_panels.hpp"
#include "support/settings_store_fixture.hpp"

namespace roam_test {

struct LinuxPetWindow {
  explicit LinuxPetWindow(std::string page) : gtk(std::move(page)) {}

  // The capsule's panel made as the app makes it; null when that failed.
  GtkWidget* make_panel() {
    if (!overlay::create_panel(gtk.loop, gtk.windows, gtk.panels, "mirn", platform::Point{0, 0})) return nullptr;
    return gtk.windows.toplevel(overlay::LABEL);
  }

  std::vector<roam::place::Screen> screens() const {
    std::vector<roam::place::Screen> list;
    for (const auto& m : gtk.screens.monitors()) {
      list.push_back({{m.frame.origin.x, m.frame.origin.y, m.frame.size.width, m.frame.size.height},
                      {m.work_area.origin.x, m.work_area.origin.y, m.work_area.size.width, m.work_area.size.height},
                      m.top_inset});
    }
    return list;
  }

  test_support::LinuxPanels gtk;
  settings_test::Env env;
  roam::Pet pet{utils::real_clock().now()};
  overlay::Stage stage;
  platform::linux_impl::GlibMainLoopTimers timers;
  platform::linux_impl::Xi2MouseMonitor mouse{gtk.screens};
  std::shared_ptr<roam::mac::PetWindow> window = roam::mac::PetWindow::create(roam::mac::WindowDeps{
      .pet = pet,
      .clock = utils::real_clock(),
      .windows = gtk.windows,
      .panels = gtk.panels,
      .timers = timers,
      .mouse = mouse,
      .stage = [this] { return &stage; },
      .settings = [this] { return env.store.get_settings(); },
      .emit_to_overlay = [](const std::string&, const std::string&) {},
  });
};

}  // namespace roam_test
