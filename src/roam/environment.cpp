// The pet's watch on the machine: whether it may be out, the system observers, the call
// probe, the covering-window scan, the battery, the settings it follows and the daily
// garden level. All on the pet thread.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/av_activity.hpp"
#include "platform/compositing.hpp"
#include "platform/display_identity.hpp"
#include "platform/power.hpp"
#include "platform/preferences.hpp"
#include "platform/session_events.hpp"
#include "platform/window_list.hpp"
#include "platform/workspace.hpp"
#include "roam/brain/moves.hpp"
#include "roam/brain/personality.hpp"
#include "roam/brain/save.hpp"
#include "roam/brain/tick.hpp"
#include "roam/loop.hpp"
#include "roam/pet.hpp"
#include "settings/store.hpp"

namespace roam {

namespace {

using namespace std::chrono_literals;

constexpr auto LEVEL_EVERY = 86'400s;
constexpr double LOW_BATTERY = 0.2;
constexpr std::string_view OWN_DOMAIN = "app.mirn.mac";

void create_marker(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link under the marker's name, and O_NONBLOCK keeps a pipe there from
  // stalling the pet thread. A failure is ignored: the pet goes out without its marker.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd >= 0) ::close(fd);
}

RoamMsg observer_message(const platform::SessionEvent& event) {
  using K = platform::SessionEvent::Kind;
  switch (event.kind) {
    case K::AppActivated: return {.kind = RoamMsg::Kind::AppActivated, .bundle_id = event.bundle_id};
    case K::AppLaunched:
    case K::ScreensChanged: return {.kind = RoamMsg::Kind::ScreensChanged};
    case K::Sleep: return {.kind = RoamMsg::Kind::Sleep, .on = event.on};
    case K::Session: return {.kind = RoamMsg::Kind::Session, .on = event.on};
    case K::ScreenLock: return {.kind = RoamMsg::Kind::ScreenLock, .on = event.on};
    case K::ReduceMotion: return {.kind = RoamMsg::Kind::ReduceMotion};
    case K::PowerChanged: return {.kind = RoamMsg::Kind::Power};
  }
  return {.kind = RoamMsg::Kind::ScreensChanged};
}

}  // namespace

// The first reason that applies is the one reported, so a pet the user switched off reads as user
// even while it also rests after crashes.
std::optional<brain::Off> PetLoop::off_reason() const {
  if (deps_.system.preferences.pref_bool(OWN_DOMAIN, "PetRoamDisabled").value_or(false)) return brain::Off::Mdm;
  // A translucent panel without a compositing manager draws as an opaque block.
  if (!deps_.system.compositing.composited()) return brain::Off::Unsupported;
  if (!f_.pet_settings.enabled) return brain::Off::User;
  if (f_.crash_rest) return brain::Off::Crash;
  return std::nullopt;
}

void PetLoop::refresh_availability() {
  const auto now = deps_.clock.now();
  std::optional<brain::Off> off = off_reason();
  f_.start_passed = f_.start_forced || now - deps_.pet.link.start >= START_HOLD;
  // A real reason outranks the start hold; kill is reported only while the hold is all that keeps
  // the pet in.
  state_.off = off ? off : f_.start_passed ? std::nullopt : std::optional(brain::Off::Kill);
  bool available = !off && f_.start_passed;
  if (available != f_.available) go_out_or_in(available);
  bool wanted = f_.pet_settings.hide_on_call && f_.available;
  if (wanted != f_.av_listeners_wanted) {
    f_.av_listeners_wanted = wanted;
    if (busy()) {
      // av_listeners_wanted is already updated, so a later refresh sees no difference; this flag
      // alone keeps the postponed change pending.
      f_.av_listeners_deferred = true;
    } else {
      set_listeners(wanted);
    }
  }
  // Also needed while the pet is in, since the probe then clears the brain's call state.
  probe_call();
  keep_signal_folder();
  if (!f_.available) return;
  refresh_level_daily();
  // A set retry time means a request is already waiting.
  if (!f_.have_screens && !f_.screens_retry_at) request_screens();
}

void PetLoop::go_out_or_in(bool available) {
  f_.available = available;
  if (available) {
    f_.out_since = deps_.clock.now();
    if (f_.live_marker) create_marker(*f_.live_marker);
  } else {
    f_.out_since.reset();
    std::error_code ec;
    if (f_.live_marker) std::filesystem::remove(*f_.live_marker, ec);
  }
  // Earlier readings are dropped on either switch: observers forward nothing while the pet is in,
  // so an unlock or wake could go unnoticed. The ticks bring the brain in line with the cleared
  // fields.
  f_.asleep = f_.session_off = f_.screen_locked = false;
  tick(brain::input::Locked{false});
  f_.fullscreen_seen = false;
  tick(brain::input::Fullscreen{false});
  f_.window_scan_at.reset();
  f_.screens_refresh_at.reset();
  if (!available) {
    // Makes the next outing ask for the screens again instead of trusting an old layout.
    f_.have_screens = false;
    deps_.pet.observers.set_listening(false);
    return;
  }
  deps_.pet.observers.set_listening(true);
  if (!deps_.pet.observers.mark_installed()) install_observers();
  auto front = deps_.workspace.frontmost();
  // Observers report changes only, so the current application, motion setting and battery are read
  // once here. No frontmost application is passed as an empty id.
  tick(brain::input::AppActivated{front ? front->bundle_id : std::string()});
  tick(brain::input::ReduceMotion{deps_.system.session.reduce_motion().value_or(false)});
  read_battery();
}

// Once per run; the observers stay and only stop forwarding while the pet is in.
void PetLoop::install_observers() {
  Pet& pet = deps_.pet;
  pet.observers.set_sender(tx_);
  // The callback only posts a message, which leaves the brain's state to the pet thread.
  session_watch_ = deps_.system.session.subscribe(
      [&pet](const platform::SessionEvent& event) { pet.observers.post(observer_message(event)); });
  power_watch_ = deps_.power.subscribe([&pet] { pet.observers.post(RoamMsg{.kind = RoamMsg::Kind::Power}); });
}

void PetLoop::set_listeners(bool install) {
  if (!install) {
    av_watch_.reset();
    av_watching_ = false;
    return;
  }
  if (av_watching_) return;  // the facility adds new devices and processes to its own watch
  Pet& pet = deps_.pet;
  av_watch_ = deps_.system.av.watch({
      .list_changed =
          [&pet] {
            pet.observers.post(RoamMsg{.kind = RoamMsg::Kind::ListenersChanged});
            pet.observers.post(RoamMsg{.kind = RoamMsg::Kind::CallProbe});
          },
      .running_changed = [&pet] { pet.observers.post(RoamMsg{.kind = RoamMsg::Kind::CallProbe}); },
  });
  av_watching_ = true;
}

// Without a process list, microphone use counts towards a call only while both settings are off;
// otherwise the cameras alone decide.
bool PetLoop::mic_rule() const {
  if (deps_.system.av.process_list_supported()) return true;
  auto s = deps_.settings.get_settings();
  return !s.always_on_microphone && !s.lazy_stream_close;
}

void PetLoop::probe_call() {
  if (!f_.pet_settings.hide_on_call || !f_.available) {
    f_.call_probe_deferred = false;
    return tick(brain::input::CallActive{false});
  }
  if (busy()) {
    // Devices are not queried while the pet must keep still; the brain keeps its last call state
    // until a later probe.
    f_.call_probe_deferred = true;
    return;
  }
  f_.call_probe_deferred = false;
  const auto& av = deps_.system.av;
  bool call = mic_rule() && av.mic_in_use();
  // Cameras are asked only when the microphone has not already settled it.
  if (!call) {
    auto cameras = av.camera_devices();
    call = std::ranges::any_of(cameras, [&](std::uint32_t id) { return av.camera_in_use(id); });
  }
  tick(brain::input::CallActive{call});
}

bool PetLoop::window_scan_wanted() const {
  const State& s = state_;
  if (!f_.available || !f_.have_screens || s.off || !s.perimeter || (f_.layout && f_.layout->no_room)) return false;
  const Clock c = clock();
  if (s.locked || s.mirror || s.display) return false;
  // Comes before the call and snooze checks because a scan is what finds the covering window gone;
  // without it the pet could stay hidden.
  if (s.fullscreen) return true;
  if (s.call || (s.call_linger_until && c.now < *s.call_linger_until)) return false;
  return !snooze_valid(c);
}

void PetLoop::scan_screen_windows() {
  const State& s = state_;
  if (busy() || !f_.available || s.off || !s.perimeter || !f_.layout || f_.layout->no_room) return;
  const Clock c = clock();
  if (s.locked || s.mirror || s.display) return;
  if (!s.fullscreen && (s.call || (s.call_linger_until && c.now < *s.call_linger_until) || snooze_valid(c))) return;
  const place::Rect frame = f_.layout->screen;
  bool covered = false;
  auto windows = deps_.windows.on_screen_windows();
  // An unreadable window list counts as uncovered, so a pet hidden for full screen comes back.
  if (windows && frame.w > 0) {
    const int own = deps_.workspace.own_pid();
    const auto dock = deps_.windows.dock_pid();
    covered = std::ranges::any_of(*windows, [&](const platform::WindowInfo& w) {
      if (w.layer != 0 || w.owner_pid == own || (dock && w.owner_pid == *dock)) return false;
      // A window without an alpha value counts as opaque; the negated comparison also rejects NaN.
      if (w.alpha && !(*w.alpha > 0)) return false;
      // Window tops are measured downward and the frame upward. With a primary height of 900, top
      // 25 and height 875 give y 0 and an upper edge of 875, too low to cover a 900-point screen.
      const double y = f_.primary_height - w.top - w.height;
      return w.left <= frame.x && w.left + w.width >= frame.x + frame.w && y <= frame.y &&
             y + w.height >= frame.y + frame.h;
    });
  }
  // Only a change is passed on, so repeated scans of the same scene do not step the brain.
  if (covered && !f_.fullscreen_seen) {
    f_.fullscreen_seen = true;
    tick(brain::input::Fullscreen{true});
  } else if (!covered && f_.fullscreen_seen) {
    f_.fullscreen_seen = false;
    tick(brain::input::Fullscreen{false});
  }
}

void PetLoop::read_battery() {
  platform::PowerReport report = deps_.power.report();
  // Exactly 0.2 is not low, and a machine that reports no battery is low only in low power mode.
  bool low = report.low_power_mode || (report.battery_fraction && *report.battery_fraction < LOW_BATTERY);
  tick(brain::input::LowBattery{low});
}

void PetLoop::refresh_settings() {
  // A copy, because the stored settings are replaced next and the comparisons below need the old
  // ones.
  const settings::PetRoamSettings before = f_.pet_settings;
  f_.pet_settings = deps_.settings.get_settings().pet_roam;
  const settings::PetRoamSettings& now = f_.pet_settings;
  if (before.enabled && !now.enabled) {
    state_.saved.displays.clear();
    state_.saved.hidden_until_ms.reset();
    state_.saved.snooze.reset();
    state_.snooze_until.reset();
    save(state_);
  } else if (!before.enabled && now.enabled) {
    // Switching the pet on also ends a crash rest. This has to happen before refresh_availability
    // below, which would otherwise still report crash.
    allow_displays(state_.saved, deps_.system.displays.read_display_set().external);
    f_.crash_rest = false;
    state_.saved.crashes = 0;
    save(state_);
  }
  if (now.mode != state_.mode) {
    // The planned stroll was timed for the old mode, so it is dropped and planned anew.
    state_.next_stroll_at.reset();
    if (now.mode == settings::PetRoamMode::Home || now.mode == settings::PetRoamMode::Wild) {
      state_.round_pending = true;
    }
    state_.mode = now.mode;
  }
  double energy = brain::character_energy(now.character);
  // Besides being unusable, a NaN differs from itself, so it would cancel the planned stroll on
  // every settings change.
  if (!std::isfinite(energy)) energy = 1.0;
  if (energy != state_.energy) state_.next_stroll_at.reset();
  state_.energy = energy;
  f_.redraw = true;
  refresh_availability();
  // Character and size affect the layout. A pet without screens is left to refresh_availability,
  // which asks for them itself.
  if ((before.character != now.character || before.size != now.size) && f_.have_screens) request_screens();
}

void PetLoop::refresh_level_daily() {
  // Lack of room does not stop the level refresh; any other reason does.
  if (!f_.available || (state_.off && *state_.off != brain::Off::NoRoom)) return;
  const auto now = deps_.clock.now();
  if (f_.last_level_refresh && now - *f_.last_level_refresh < LEVEL_EVERY) return;
  // Stamped before the fetch and whatever its outcome, so a failed one is not repeated for 86,400
  // seconds.
  f_.last_level_refresh = now;
  if (deps_.fetch_level) deps_.fetch_level();
}

void PetLoop::request_screens() {
  if (busy()) {
    f_.screens_retry_at = deps_.clock.now() + SCREENS_BUSY_RETRY;
    return;
  }
  if (!deps_.read_screens) return;
  deps_.run_on_main([&pet = deps_.pet, &clock = deps_.clock, read = deps_.read_screens] {
    // Checked again because the pet may have become busy while this waited for the main thread.
    // The posted message hands the matter back to the pet thread instead of reading now.
    if (pet.link.busy(clock.now())) {
      pet.send(RoamMsg{.kind = RoamMsg::Kind::ScreensChanged});
      return;
    }
    pet.send(RoamMsg{.kind = RoamMsg::Kind::Screens, .screens = read()});
  });
}

void PetLoop::keep_signal_folder() {
  if (!f_.signal_folder) return;
  // An unwanted folder is passed on as well, so switching the hook off or going in reaches the
  // watcher.
  bool wanted = f_.pet_settings.hook && f_.available;
  hook::keep_hook_folder(watcher_, *f_.signal_folder, wanted,
                         [&pet = deps_.pet] { pet.send(RoamMsg{.kind = RoamMsg::Kind::Flags}); });
}

}  // namespace roam
