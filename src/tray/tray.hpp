#pragma once
// The menu-bar icon and the machinery that keeps it current. Other parts never touch the
// icon: they call sync() when something it shows may have changed, and dictation control
// reports its activity with set_state(). Both compute a complete model on the calling
// thread, keep it only when no newer request stored one, and schedule at most one apply
// on the main thread, which redraws the image and rebuilds the menu only where they
// differ from what the icon shows. Every function takes the tray state install() made.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "roam/channel.hpp"
#include "roam/tray_link.hpp"
#include "tray/tray_model.hpp"
#include "utils/clock.hpp"
#include "utils/error.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace tray {

// What the tray reads of other subsystems and what its menu items start. Every function
// may be called from any thread unless it says otherwise; none may be empty.
struct TrayDeps {
  settings::SettingsStore& store;
  utils::Clock& clock;       // monotonic time for the pet's quiet window, wall time for "tomorrow"
  std::string version_text;  // "mirn v4.0.0"
  bool updates_locked = false;
  std::function<bool()> logged_out;
  // 0 not known yet, 1 trusted, 2 not trusted.
  std::function<std::uint8_t()> ax_trust_state;
  std::function<bool()> secure_input_warning;
  std::function<void(roam::RoamMsg)> send_pet;
  // What the tray shares with the pet (the run's pet object owns it).
  roam::TrayLink& pet_link;
  // Main thread: shows the main window, then emits "navigate" with the route.
  std::function<void(const std::string& route)> navigate;
  std::function<void()> show_main_window;  // main thread
  // Main thread: pastes the latest text again; a notice for the user when there is none.
  std::function<std::optional<std::string>()> paste_last;
  std::function<void(const std::string& notice)> show_notice;  // main thread
  std::function<void()> cancel;                                 // main thread
  std::function<std::expected<void, std::string>()> open_accessibility_settings;
  std::function<void(const std::string& url)> open_url;
  std::function<void(std::string_view event)> emit;  // without payload
  std::string help_url;
};

struct TrayRuntime;

// The empty tray state over `app`, which it borrows for the run; core initialisation,
// before the icon exists. The caller keeps it for the run and hands it to the calls below.
std::shared_ptr<TrayRuntime> install(framework::App& app, TrayDeps deps);

// Builds the icon (idle image of the current theme, template, tooltip, clicks routed to
// on_menu_event). A missing icon file or a tray that cannot be built is an error; a
// missing tray host is not. Main thread.
[[nodiscard]] utils::Result<void> create_icon(TrayRuntime& rt);

void set_state(TrayRuntime& rt, std::uint8_t activity);
void sync(TrayRuntime& rt);
// Main thread; scheduled by the requests.
void apply(TrayRuntime& rt);
void apply_visibility(framework::App& app, bool visible);
// Shows the icon again on a relaunch while running, when the setting wants it shown. Main thread.
void recreate(TrayRuntime& rt);

// tray::UPDATE_READY: the version of a downloaded update; set by the update glue.
std::optional<std::string> update_ready(TrayRuntime& rt);
void set_update_ready(TrayRuntime& rt, std::optional<std::string> version);
// tray::BUSY: a dictation is recording or transcribing.
bool busy(TrayRuntime& rt);

TrayModel menu_model(TrayRuntime& rt, std::uint8_t activity);
// Main thread: the light theme of the main window wants the dark icon files.
bool use_dark_icons(framework::App& app);

// Main thread: one click on the item `id`.
void on_menu_event(TrayRuntime& rt, const std::string& id);

// change_show_tray_icon_setting over the tray `runtime` answers (null: not ready yet).
void install_commands(std::function<std::shared_ptr<TrayRuntime>()> runtime, bridge::Dispatcher& dispatcher);

// The next 06:00 local time after `now`, in Unix milliseconds (TZ rules); now plus 12
// hours when that day has no 06:00.
std::int64_t next_six_am_ms(std::chrono::system_clock::time_point now);

}  // namespace tray
