#pragma once
// The pet thread: one object owns the pet's whole state and handles one message at a
// time, then publishes what changed (the tray's flags, a settings notice, the status).
// Each step is public so tests drive it on a fake clock; run() is the thread's body.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pet_system.hpp"
#include "platform/subscription.hpp"
#include "roam/brain/clock.hpp"
#include "roam/brain/state.hpp"
#include "roam/channel.hpp"
#include "roam/frames.hpp"
#include "roam/hook.hpp"
#include "roam/place/layout.hpp"
#include "roam/status.hpp"
#include "settings/nested.hpp"
#include "utils/clock.hpp"

namespace platform {
struct Facilities;
class IdleTime;
class Power;
class Workspace;
class WindowList;
}  // namespace platform
namespace settings {
class SettingsStore;
}
namespace telemetry {
class Buffer;
}

namespace roam {

class Pet;

// The first minute after launch the pet stays in.
inline constexpr std::chrono::seconds START_HOLD{60};
// A screens list dropped during a recording is asked for again this much later.
inline constexpr std::chrono::milliseconds SCREENS_BUSY_RETRY{2500};

// What the pet thread reads and reaches. Borrowed for the thread's life.
struct PetDeps {
  Pet& pet;
  utils::Clock& clock;
  std::shared_ptr<const ClockSource> clock_source;  // one time sample per step
  const platform::IdleTime& idle;
  platform::Power& power;
  const platform::Workspace& workspace;
  const platform::WindowList& windows;
  platform::PetSystem system;
  telemetry::Buffer& telemetry;
  settings::SettingsStore& settings;
  // The application data folder; absent: nothing is read or written.
  std::optional<std::filesystem::path> data_dir;
  // The previous run did not exit cleanly (its run marker was left behind).
  bool previous_run_unclean = false;
  // HOME, for the hook snippets; absent when unset.
  std::optional<std::string> home;
  // Posts a closure to the main thread.
  std::function<void(std::function<void()>)> run_on_main;
  // Main thread: emits the event with its JSON payload to the window "main".
  std::function<void(const std::string& event, const std::string& payload)> emit_to_main;
  // Refreshes the tray's menu.
  std::function<void()> tray_sync;
  // Main thread: the screens now (posted back as Screens, or ScreensChanged while busy).
  std::function<std::vector<place::Screen>()> read_screens;
  // Starts the garden-level fetch; its result comes back as a Level message.
  std::function<void()> fetch_level;
  // Main thread: applies a frame to the pet's window; installs the mouse look once.
  std::function<void(const PetFrame&)> apply_frame;
  std::function<void()> install_mouse_monitor;
};

// The deps a run takes from one set of platform facilities, with one time sample per step
// on `clock`; the caller fills in the rest (the data folder, the main thread, the pages).
PetDeps platform_pet_deps(Pet& pet, utils::Clock& clock, const platform::Facilities& facilities,
                          telemetry::Buffer& telemetry, settings::SettingsStore& settings);

// The loop's own fields (the brain's are in State).
struct LoopFields {
  std::optional<std::filesystem::path> live_marker;
  std::optional<std::filesystem::path> signal_folder;
  settings::PetRoamSettings pet_settings;
  bool crash_rest = false;
  bool available = false;
  bool have_screens = false;
  bool start_passed = false;
  bool start_forced = false;
  bool av_listeners_wanted = false;
  bool av_listeners_deferred = false;
  bool call_probe_deferred = false;
  bool fullscreen_seen = false;
  bool asleep = false;
  bool session_off = false;
  bool screen_locked = false;
  bool redraw = false;
  bool status_due = false;
  bool hook_signal_seen = false;
  std::optional<utils::Clock::Instant> screens_retry_at;
  std::optional<utils::Clock::Instant> screens_refresh_at;
  std::optional<utils::Clock::Instant> window_scan_at;
  std::optional<utils::Clock::Instant> out_since;
  std::optional<utils::Clock::Instant> last_level_refresh;
  struct Drag {
    std::uint64_t seq = 0;
    double x = 0;  // the anchor: window origin when the drag started
    double y = 0;
  };
  std::optional<Drag> drag;
  std::optional<place::Rect> drag_origin;  // where the user put the pet (box rectangle)
  std::vector<place::Screen> screens;
  std::optional<place::Layout> layout;
  std::optional<PetFrame> last_frame;  // the last frame posted to the main thread
  double primary_height = 0;
};

class PetLoop {
 public:
  // `tx` is the pet thread's own sender, for the main thread's answers and the watchers.
  PetLoop(PetDeps deps, RoamSender tx);
  ~PetLoop();
  PetLoop(const PetLoop&) = delete;
  PetLoop& operator=(const PetLoop&) = delete;

  // Before the loop: loads the record, applies the crash guard, reads the settings, and
  // runs the tail once, so that the status describes this desktop from the start instead
  // of waiting for the first message or deadline (a minute away during the start hold).
  void start();
  // The instant the next pass is due; absent: nothing is pending.
  std::optional<utils::Clock::Instant> deadline();
  // Handles one message and runs the tail; a timeout is a Wake.
  void handle(RoamMsg message);
  // The thread body: start, then `started`, then passes until Stop or every sender is gone.
  void run(RoamReceiver& receiver, const std::function<void()>& started = {});

  const State& state() const { return state_; }
  const LoopFields& fields() const { return f_; }

 private:
  using Instant = utils::Clock::Instant;

  Clock clock() const;
  bool busy() const;
  void tick(brain::Input input);
  void dispatch(RoamMsg& message);
  void on_input(brain::Input input);
  void on_summon();
  // `other_account`: the signed-in account is a different one.
  void on_account(bool other_account);
  void on_account_cleared();
  void on_level(std::uint64_t level);
  void on_flags();
  // `until_ms` absent ends the snooze.
  void on_tray_snooze(std::optional<std::int64_t> until_ms);
  // `origin_code`: 0 settings, 1 bubble, 2 tray.
  void on_snooze_minutes(std::uint32_t minutes, std::uint8_t origin_code);
  void on_allow_display();
  void on_listeners_changed();
  void on_clear_crash_rest();
  void on_drag(const RoamMsg& m);
  void on_screens(std::vector<place::Screen> screens);
  void on_snooze_until(std::optional<std::uint64_t> until_ms, SnoozeOrigin origin);
  void on_locked(RoamMsg::Kind kind, bool on);
  void on_turn_off();
  void wake_steps();
  void tail();
  void publish_frame();
  void publish_tray();
  void publish_settings_notice();
  void publish_status();
  PetRoamStatus build_status(const Clock& c) const;
  bool snooze_valid(const Clock& c) const;
  bool shown_hides_clear(const Clock& c) const;
  void crash_guard();

  // The environment watch.
 public:
  void refresh_availability();
  void refresh_settings();
  void refresh_level_daily();
  void probe_call();
  void scan_screen_windows();
  bool window_scan_wanted() const;
  void read_battery();
  void request_screens();

 private:
  void go_out_or_in(bool available);
  void install_observers();
  void set_listeners(bool install);
  void keep_signal_folder();
  bool mic_rule() const;
  std::optional<brain::Off> off_reason() const;

  PetDeps deps_;
  RoamSender tx_;
  State state_;
  LoopFields f_;
  brain::Env env_;
  std::unique_ptr<hook::SignalWatcher> watcher_;
  platform::Subscription av_watch_;
  bool av_watching_ = false;
  platform::Subscription session_watch_;
  platform::Subscription power_watch_;
  platform::Subscription compositing_watch_;
};

}  // namespace roam
