#pragma once
// The menu-bar tray icon with its menu. A missing tray host is a degraded tray: creation
// succeeds and host_present() answers false.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_error.hpp"
#include "platform/subscription.hpp"

namespace platform {

struct TrayMenuItem {
  std::string id;  // reported on click; empty for separators and plain labels
  std::string text;
  bool enabled = true;
  bool separator = false;
  std::optional<bool> checked;  // a check item when set
  std::optional<std::string> accelerator;
  std::vector<TrayMenuItem> submenu;
};

struct TrayIconSpec {
  std::filesystem::path icon;
  bool template_image = false;
  std::string tooltip;
  bool menu_on_left_click = true;
};

// All calls and callbacks: main thread.
class Tray {
 public:
  virtual ~Tray() = default;
  [[nodiscard]] virtual PResult<void> create(const TrayIconSpec& spec) = 0;
  virtual bool created() const = 0;
  virtual bool host_present() const = 0;
  [[nodiscard]] virtual PResult<void> set_icon(const std::filesystem::path& icon, bool template_image) = 0;
  [[nodiscard]] virtual PResult<void> set_tooltip(const std::string& tooltip) = 0;
  [[nodiscard]] virtual PResult<void> set_menu(const std::vector<TrayMenuItem>& items) = 0;
  [[nodiscard]] virtual PResult<void> set_visible(bool visible) = 0;
  virtual void destroy() = 0;
  // fn gets the clicked item's id.
  virtual Subscription subscribe_menu(std::function<void(const std::string& id)> fn) = 0;
};

}  // namespace platform
