#pragma once
// The tray icon through Ayatana AppIndicator with a GtkMenu. Without a StatusNotifier
// host on the session bus the tray is degraded: calls succeed and nothing is shown.
// Tooltip becomes the indicator's title; template images and accelerators are not
// supported by the indicator protocol. Main thread only.
#include <future>
#include <map>

#include "platform/tray.hpp"

struct _AppIndicator;
struct _GtkWidget;

namespace platform::linux_impl {

class AppIndicatorTray final : public Tray {
 public:
  AppIndicatorTray();
  ~AppIndicatorTray() override;

  PResult<void> create(const TrayIconSpec& spec) override;
  bool created() const override { return created_; }
  bool host_present() const override { return host_probe_.get(); }
  PResult<void> set_icon(const std::filesystem::path& icon, bool template_image) override;
  PResult<void> set_tooltip(const std::string& tooltip) override;
  PResult<void> set_menu(const std::vector<TrayMenuItem>& items) override;
  PResult<void> set_visible(bool visible) override;
  void destroy() override;
  Subscription subscribe_menu(std::function<void(const std::string& id)> fn) override;

  void clicked(const std::string& id);

 private:
  bool created_ = false;
  // The bus round trip runs beside the rest of start-up; the first question waits for it.
  std::shared_future<bool> host_probe_;
  _AppIndicator* indicator_ = nullptr;
  _GtkWidget* menu_ = nullptr;
  std::map<int, std::function<void(const std::string&)>> subscribers_;
  int next_subscriber_ = 0;
};

}  // namespace platform::linux_impl
