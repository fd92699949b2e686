#pragma once
// Everything the tray icon and its menu show, computed in one piece so that the main
// thread only compares and redraws what changed.
#include <cstdint>
#include <optional>
#include <string>

namespace tray {

// Callers pass the number: 0 idle, 1 recording, 2 transcribing.
enum class TrayActivity : std::uint8_t { Idle = 0, Recording = 1, Transcribing = 2 };

// The menu's inputs; equal menus are never rebuilt.
struct TrayMenuPart {
  std::string language;  // the app_language setting
  std::string key_label;
  std::optional<std::string> update_version;
  bool logged_out = false;
  std::optional<std::string> stats_line;
  bool pet_out = false;
  bool pet_hidden = false;
  bool pet_display_blocked = false;
  bool busy = false;
  bool secure_input_warning = false;
  bool accessibility_missing = false;
  bool updates_enabled = true;
  bool operator==(const TrayMenuPart&) const = default;
};

struct TrayModel {
  TrayMenuPart menu;
  std::string icon;  // resource path, "resources/tray_idle.png" …
  bool operator==(const TrayModel&) const = default;
};

// The icon's resource path: while idle a warning wins over the pet's flag; recording and
// transcribing show neither. `dark` picks the "_dark" file, which suits a light theme.
std::string icon_path(TrayActivity activity, bool warning, bool pet_flag, bool dark);

}  // namespace tray
