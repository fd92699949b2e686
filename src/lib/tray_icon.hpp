#pragma once
// The menu-bar tray icon, built once during core initialisation.
#include <memory>

#include "platform/subscription.hpp"
#include "utils/error.hpp"

namespace framework {
class App;
}

namespace lib {

// The tray icon's handle in the state container; holds the menu-event subscription.
struct TrayIcon {
  platform::Subscription menu_events;
};

// Builds the icon (idle image, template, tooltip "mirn v4.0.0", menu on left click) and
// registers its handle. A missing icon file or a tray that cannot be built is an error
// (fatal at start); a missing tray host is not. Main thread.
[[nodiscard]] utils::Result<void> create_tray_icon(framework::App& app);

}  // namespace lib
