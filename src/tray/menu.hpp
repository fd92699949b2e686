#pragma once
// The tray menu built from the model: warnings on top, the pet's controls, the status and
// statistics lines, then paste-last, history, settings, updates, help, version and quit.
#include <string>
#include <vector>

#include "platform/tray.hpp"
#include "tray/tray_model.hpp"

namespace tray {

struct BuiltMenu {
  std::vector<platform::TrayMenuItem> items;
  std::string tooltip;
};

// `version_text` is "mirn v4.0.0"; `updates_locked` leaves the update item out.
BuiltMenu build_menu(const TrayMenuPart& model, const std::string& version_text, bool updates_locked);

}  // namespace tray
