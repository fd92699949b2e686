/*
 * Takes the app from a ready main loop to a working state, then handles close and theme events of
 * its windows. setup_app creates the main window, reads the settings, decides whether the window
 * may stay hidden and starts the subsystems in a fixed order. Both entry points insist on the main
 * thread and reach other subsystems through the StartupServices in the state container.
 */
#include "lib/setup.hpp"

#include <algorithm>

#include "actions/dictation_state.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/main_window.hpp"
#include "lib/startup_markers.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/login_items.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/tray.hpp"
#include "utils/check.hpp"

namespace lib {

platform::WindowSpec main_window_spec(const std::string& title) {
  platform::WindowSpec spec;
  spec.label = MAIN_LABEL;
  spec.path = "/";
  spec.title = title;
  spec.size = {680, 570};
  spec.min_size = platform::Size{680, 570};
  // Created invisible, so that a quiet start never flashes a window; setup_app shows it once that
  // decision is made.
  spec.visible = false;
  return spec;
}

namespace {

void apply_log_settings(const StartupSettings& settings) {
  // The two scales run in opposite directions: setting 0 is stored as 5 and setting 4 as 1. The
  // clamp keeps an out-of-range setting from storing anything outside 1 to 5.
  int index = std::clamp(static_cast<int>(settings.log_level), 0, 4);
  logging::FILE_LOG_LEVEL.store(static_cast<std::uint8_t>(5 - index));
  logging::WEBVIEW_LOG_STREAMING.store(settings.debug_mode);
}

bool permissions_granted(framework::App& app) {
  return app.platform().permissions.accessibility_trusted() &&
         app.platform().permissions.microphone_status() == platform::MicStatus::Authorised;
}

}  // namespace

utils::Result<void> setup_app(framework::App& app) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  remove_interrupted_writes(platform::app_data_dir(app.platform().paths));
  auto& services = startup_services(app);
  if (auto created = app.platform().windows.create(main_window_spec(app.context().product_name)); !created) {
    return std::unexpected(created.error());
  }
  auto settings = services.settings->settings(app);
  apply_window_theme(app, settings.theme);
  apply_log_settings(settings);

  bool launched_at_login = app.platform().login_items.launched_at_login();
  LOG_INFO("launched_at_login={}", launched_at_login);
  // A login launch stays quiet only when onboarding is finished and both permissions are granted;
  // otherwise the user may still need the window.
  bool login_quiet = launched_at_login && settings.onboarding_completed && permissions_granted(app);
  // Must be read before the next line deletes the marker. Deleting it lets one update restart
  // quiet a single start, not a later one as well.
  bool restart_recent = services.launch->update_restart_recent(app);
  services.launch->delete_update_restart_marker(app);
  // One reason is enough. With start_hidden on and show_tray_icon off, hidden is true but
  // tray_shown is false, so the window is shown all the same.
  bool hidden = login_quiet || settings.start_hidden || restart_recent;
  // Without a tray host there is no icon to bring the window back: treat it as not shown.
  bool tray_shown = settings.show_tray_icon && app.platform().tray.host_present();
  // The window goes on screen before the rest of start-up, which its first paint does not
  // need: the page's messages wait for the main loop, which turns only once all is set up.
  if (!(hidden && tray_shown)) show_main_window(app);

  services.subsystems->mount_events_and_update_threads(app);
  services.subsystems->create_coordinator(app);
  // An error leaves here before the secure-input monitor starts and the commands are installed,
  // though the window may already be on screen.
  if (auto core = services.subsystems->initialize_core(app); !core) return core;
  services.subsystems->start_secure_input(app);
  services.subsystems->install_commands(app);
  dictation_state(app).OVERLAY_ENABLED.store(settings.overlay_style != settings::OverlayStyle::None);
  return {};
}

void on_window_event(framework::App& app, const platform::WindowEvent& event) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  switch (event.kind) {
    case platform::WindowEventKind::CloseRequested: {
      (void)app.platform().windows.hide(event.label);
      // Read afresh, so a change made since start-up counts. Without the tray icon the activation
      // policy stays as it was; a failure to change it is logged and the window remains hidden.
      if (startup_services(app).settings->settings(app).show_tray_icon) {
        if (auto r = app.platform().loop.set_activation_policy(platform::ActivationPolicy::Accessory); !r) {
          LOG_ERROR("Failed to set activation policy: {}", r.error().detail);
        }
      }
      return;
    }
    case platform::WindowEventKind::ThemeChanged:
      LOG_INFO("Theme changed to: {}", event.appearance == platform::Appearance::Dark ? "Dark" : "Light");
      startup_services(app).tray->tray_sync(app);
      return;
  }
}

}  // namespace lib
