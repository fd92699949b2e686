#include "lib/startup_services.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "framework/app.hpp"
#include "lib/capsule_panel.hpp"
#include "lib/tray_icon.hpp"
#include "logging/log.hpp"
#include "platform/login_items.hpp"
#include "platform/paths.hpp"
#include "platform/tray.hpp"

namespace lib {

std::atomic<bool> OVERLAY_ENABLED{false};

StartupServices& startup_services(framework::App& app) {
  auto services = app.state().try_get<StartupServices>();
  if (!services) {
    // Process entry registers them before the build; anything else is our own bug.
    LOG_ERROR("startup services missing");
    std::abort();
  }
  return *services;
}

namespace {

constexpr auto RESTART_RECENT = std::chrono::seconds(300);

std::optional<std::filesystem::path> app_data(framework::App& app) {
  return platform::app_data_dir(app.platform().paths);
}

class StandInServices final : public StartupServices {
 public:
  StartupSettings settings(framework::App&) override { return StartupSettings{}; }

  bool autostart_on(framework::App& app) override {
    auto& items = app.platform().login_items;
    if (!items.service_available()) return false;
    auto status = items.status();
    return status && *status == platform::LoginItemStatus::Enabled;
  }

  bool update_restart_recent(framework::App& app) override {
    auto folder = app_data(app);
    if (!folder) return false;
    struct stat st {};
    if (::stat((*folder / "update-restart").c_str(), &st) != 0) return false;
    auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    auto age = std::chrono::system_clock::now() - modified;
    return age >= std::chrono::seconds(0) && age <= RESTART_RECENT;
  }

  void delete_update_restart_marker(framework::App& app) override {
    if (auto folder = app_data(app)) {
      std::error_code ignored;
      std::filesystem::remove(*folder / "update-restart", ignored);
    }
  }

  void mount_events_and_update_threads(framework::App&) override {}
  void create_coordinator(framework::App&) override {}

  utils::Result<void> initialize_core(framework::App& app) override {
    write_run_marker(app);
    if (auto tray = create_tray_icon(app); !tray) return tray;
    tray_sync(app);
    if (!settings(app).show_tray_icon) (void)app.platform().tray.set_visible(false);
    create_recording_overlay(app);
    return {};
  }

  void start_secure_input(framework::App&) override {}

  void tray_sync(framework::App& app) override {
    auto& tray = app.platform().tray;
    if (!tray.created()) return;
    (void)tray.set_menu({platform::TrayMenuItem{"quit", "Quit mirn"}});
  }

  void tray_recreate(framework::App& app) override {
    if (!settings(app).show_tray_icon || !app.platform().tray.created()) return;
    LOG_INFO("Recreating tray icon on relaunch");
    app.platform().tray.destroy();
    if (auto tray = create_tray_icon(app); !tray) {
      LOG_ERROR("Failed to recreate tray icon: {}", tray.error().detail);
      return;
    }
    tray_sync(app);
  }

  std::optional<platform::Point> overlay_position(framework::App&, platform::Size) override {
    return platform::Point{0, 0};
  }

  void remove_run_markers(framework::App&) override {
    std::lock_guard lock(mutex_);
    if (!telemetry_dir_) return;
    std::error_code ignored;
    std::filesystem::remove(*telemetry_dir_ / "telemetry.running", ignored);
  }

 private:
  // The run marker whose presence at the next start means this run ended uncleanly.
  void write_run_marker(framework::App& app) {
    auto folder = app_data(app);
    if (!folder) return;
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    std::ofstream(*folder / "telemetry.running", std::ios::binary | std::ios::trunc) << app.context().version;
    std::lock_guard lock(mutex_);
    telemetry_dir_ = *folder;
  }

  std::mutex mutex_;
  std::optional<std::filesystem::path> telemetry_dir_;
};

}  // namespace

std::unique_ptr<StartupServices> default_startup_services() {
  return std::make_unique<StandInServices>();
}

}  // namespace lib
