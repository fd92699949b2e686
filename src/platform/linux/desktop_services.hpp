#pragma once
// The small Linux facilities: libnotify, the GIO default handler, the GTK clipboard,
// fixed permission answers, XDG autostart, sysfs power supplies, HOME and /proc paths.
#include <optional>

#include "platform/clipboard.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/login_items.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/power.hpp"

namespace platform::linux_impl {

class LibnotifyNotifications final : public Notifications {
 public:
  PResult<void> post(const std::string& title, const std::string& body) override;
};

class GioOpener final : public Opener {
 public:
  PResult<void> open(const std::string& target) override;
};

// Linux asks no privacy permissions of a desktop app.
class FixedPermissions final : public Permissions {
 public:
  MicStatus microphone_status() const override { return MicStatus::Authorised; }
  void request_microphone() override {}
  std::optional<Subscription> watch_microphone(std::function<void()>) override { return Subscription{}; }
  bool accessibility_trusted() const override { return true; }
  void request_accessibility() override {}
  bool input_monitoring_granted() const override { return true; }
  // A grant that never changes needs no one asking again.
  std::optional<Subscription> watch_accessibility(std::function<void()>) override { return Subscription{}; }
};

// $XDG_CONFIG_HOME/autostart/app.mirn.mac.desktop (default ~/.config/autostart).
class XdgAutostart final : public LoginItems {
 public:
  XdgAutostart(const Paths& paths, Opener& opener, bool launched_at_login)
      : paths_(paths), opener_(opener), launched_at_login_(launched_at_login) {}
  bool service_available() const override { return entry_path().has_value(); }
  PResult<LoginItemStatus> status() const override;
  PResult<void> register_app() override;
  PResult<void> unregister_app() override;
  // There is no Login Items pane here: answers the opener's refusal of its address.
  PResult<void> open_settings() override;
  bool launched_at_login() const override { return launched_at_login_; }

 private:
  std::optional<std::filesystem::path> entry_path() const;
  const Paths& paths_;
  Opener& opener_;
  bool launched_at_login_;
};

class SysfsPower final : public Power {
 public:
  PowerReport report() const override;
  Subscription subscribe(std::function<void()>) override { return Subscription(); }
};

class ProcessPaths final : public Paths {
 public:
  std::optional<std::filesystem::path> home() const override;
  std::filesystem::path executable() const override;
};

}  // namespace platform::linux_impl
