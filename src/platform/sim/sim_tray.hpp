/*
 * Declares a tray whose icon, tooltip and menu exist only as data, so a test can inspect through
 * state() what the app would have shown. App calls and test controls share one mutex.
 */
#pragma once
// Simulated tray: records every call; a test can take the tray host away or click items.
#include <map>
#include <mutex>

#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"
#include "platform/tray.hpp"

namespace platform::sim {

// The default value means "no icon", and destroy() returns to it. Since visible defaults to true,
// it says nothing unless created is also true.
struct SimTrayState {
  bool created = false;
  bool visible = true;
  std::filesystem::path icon;
  bool template_image = false;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
};

class SimTray final : public Tray {
 public:
  explicit SimTray(Recorder& recorder) : recorder_(recorder) {}

  PResult<void> create(const TrayIconSpec& spec) override;
  bool created() const override;
  bool host_present() const override;
  PResult<void> set_icon(const std::filesystem::path& icon, bool template_image) override;
  PResult<void> set_tooltip(const std::string& tooltip) override;
  PResult<void> set_menu(const std::vector<TrayMenuItem>& items) override;
  PResult<void> set_visible(bool visible) override;
  void destroy() override;
  Subscription subscribe_menu(std::function<void(const std::string& id)> fn) override;

  // Test controls.
  void set_host_present(bool present);
  void click(const std::string& id);  // main thread
  SimTrayState state() const;

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  SimTrayState state_;
  // Starts true, so a test must opt in to a missing host.
  bool host_present_ = true;
  // Passes the clicked item's id to each callback added by subscribe_menu().
  Subscribers<const std::string&> subscribers_;
};

}  // namespace platform::sim
