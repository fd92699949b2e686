/*
 * Brings the main window forward, sends it to a route and sets its theme. Showing may be asked for
 * from another thread, so it is handed to the main thread, while the theme call insists on already
 * being there. Platform failures end in the log, and callers learn nothing of them.
 */
#include "lib/main_window.hpp"

#include <fmt/format.h>

#include "framework/app.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/windows.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

// Formats the labels for the log: main and recording_overlay give ["main", "recording_overlay"],
// and no labels give []. Quotes inside a label are not escaped.
std::string debug_list(const std::vector<std::string>& labels) {
  std::string out = "[";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("\"{}\"", labels[i]);
  }
  return out + "]";
}

void show_on_main(framework::App& app) {
  auto& windows = app.platform().windows;
  if (!windows.exists(MAIN_LABEL)) {
    LOG_ERROR("Main window not found. Webview labels: {}", debug_list(windows.labels()));
    return;
  }
  // Each step is tried even when the one before it failed, so a window that cannot be unminimised
  // is still shown and focused.
  if (auto r = windows.unminimize(MAIN_LABEL); !r)
    LOG_ERROR("Failed to unminimize webview window: {}", r.error().detail);
  if (auto r = windows.show(MAIN_LABEL); !r) LOG_ERROR("Failed to show webview window: {}", r.error().detail);
  if (auto r = windows.focus(MAIN_LABEL); !r) LOG_ERROR("Failed to focus webview window: {}", r.error().detail);
  if (auto r = app.platform().loop.set_activation_policy(platform::ActivationPolicy::Regular); !r) {
    LOG_ERROR("Failed to set activation policy to Regular: {}", r.error().detail);
  }
  LOG_DEBUG("main window shown");
}

}  // namespace

void show_main_window(framework::App& app) {
  app.run_on_main([&app] { show_on_main(app); });
}

void navigate(framework::App& app, const std::string& route) {
  show_main_window(app);
  (void)app.emit("navigate", framework::json_string(route));
}

void apply_window_theme(framework::App& app, settings::Theme theme) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto& windows = app.platform().windows;
  // The window may not exist; there is then nothing to theme, and nothing is logged.
  if (!windows.exists(MAIN_LABEL)) return;
  auto choice = theme == settings::Theme::Light  ? platform::ThemeOverride::Light
                : theme == settings::Theme::Dark ? platform::ThemeOverride::Dark
                                                 : platform::ThemeOverride::System;
  if (auto r = windows.set_theme(MAIN_LABEL, choice); !r)
    LOG_WARN("Failed to apply window theme: {}", r.error().detail);
}

}  // namespace lib
