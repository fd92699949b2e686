/*
 * Runs the pet thread: it takes one message at a time, turns it into brain inputs or settings
 * changes, and publishes what the pet now looks like. run calls start once, then waits for a
 * message or for the time given by deadline, which becomes a Wake message. Each handled message
 * goes through dispatch and then tail, which publishes the frame, tray, settings notice and
 * status. state_ holds what the brain works on and f_ the loop's own bookkeeping. While the link
 * is busy with dictation, work and publishing are put off, and marks such as f_.redraw keep them
 * due.
 */
#include "roam/loop.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "logging/log.hpp"
#include "platform/compositing.hpp"
#include "platform/display_identity.hpp"
#include "platform/facilities.hpp"
#include "platform/idle_time.hpp"
#include "platform/preferences.hpp"
#include "platform/session_events.hpp"
#include "roam/brain/moves.hpp"
#include "roam/brain/save.hpp"
#include "roam/brain/tick.hpp"
#include "roam/brain/view.hpp"
#include "roam/drag.hpp"
#include "roam/pet.hpp"
#include "roam/saved/state_file.hpp"
#include "roam/summon.hpp"
#include "settings/store.hpp"

namespace roam {

namespace {

using namespace std::chrono_literals;
using Instant = utils::Clock::Instant;

constexpr auto SCREENS_SETTLE = 1s;
constexpr auto WINDOW_SCAN_EVERY = 3s;
constexpr auto SCREENS_REFRESH_EVERY = 30s;
constexpr auto CRASH_COUNT_RESET = 1800s;
// Floor for stroll deadlines: when the other times have passed but the brain has not acted, the
// loop waits half a second instead of spinning.
constexpr auto LEAST_STEP = 500ms;
constexpr double AGENT_WAIT_S = 30;

// An empty candidate means "no such timer" and leaves the best time as it is.
void earliest(std::optional<Instant>& best, std::optional<Instant> candidate) {
  if (candidate && (!best || *candidate < *best)) best = candidate;
}

// Used where several conditions must all have passed. Empty candidates are skipped, and with none
// set the result is Instant::min(), so callers include now.
Instant latest(std::initializer_list<std::optional<Instant>> candidates) {
  Instant best = Instant::min();
  for (const auto& c : candidates) {
    if (c && *c > best) best = *c;
  }
  return best;
}

utils::Clock::Duration seconds(double s) {
  return std::chrono::duration_cast<utils::Clock::Duration>(std::chrono::duration<double>(s));
}

// Setting the lowest bit keeps the seed odd and so never zero: 1000 becomes 1001. A wall clock
// before the epoch gives 1.
std::uint64_t wall_seed(utils::Clock::WallTime wall) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
  if (ns < 0) return 1;
  return static_cast<std::uint64_t>(ns) | 1;
}

}  // namespace

PetDeps platform_pet_deps(Pet& pet, utils::Clock& clock, const platform::Facilities& facilities,
                          telemetry::Buffer& telemetry, settings::SettingsStore& settings) {
  return PetDeps{
      .pet = pet,
      .clock = clock,
      .clock_source = std::make_shared<LocalClockSource>(clock),
      .idle = facilities.idle,
      .power = facilities.power,
      .workspace = facilities.desktop.workspace,
      .windows = facilities.desktop.windows,
      .system = facilities.pet,
      .telemetry = telemetry,
      .settings = settings,
  };
}

// env_ is built from the member deps_, because the parameter has already been moved from.
PetLoop::PetLoop(PetDeps deps, RoamSender tx)
    : deps_(std::move(deps)),
      tx_(std::move(tx)),
      env_{*deps_.clock_source, deps_.idle, deps_.telemetry, deps_.pet.link.FLAG_UP} {}

PetLoop::~PetLoop() = default;

Clock PetLoop::clock() const { return deps_.clock_source->sample(); }

bool PetLoop::busy() const { return deps_.pet.link.busy(deps_.clock.now()); }

void PetLoop::tick(brain::Input input) { brain::brain_tick(state_, env_, std::move(input)); }

// Loads the saved state, decides whether the pet rests after a crash, and only then builds the
// brain state and publishes for the first time. Without a data folder there is no state file, live
// marker or signal folder, and the pet starts from an empty LoadedState.
void PetLoop::start() {
  const Clock c = clock();
  std::optional<std::filesystem::path> state_path;
  if (deps_.data_dir) {
    state_path = *deps_.data_dir / STATE_FILE;
    f_.live_marker = *deps_.data_dir / "pet_roam.live";
    f_.signal_folder = *deps_.data_dir / "pet";
  }
  LoadedState loaded = state_path ? load_roam_state(*state_path, c.unix_ms) : LoadedState{};
  SavedState saved = std::move(loaded.saved);
  bool rewrite = loaded.dropped_snooze;
  bool crashed_out = false;
  if (f_.live_marker) {
    std::error_code ec;
    // The marker alone proves nothing; the last run must also have ended uncleanly. It is removed
    // right away, so that one crash is not counted again at the next start.
    crashed_out = std::filesystem::exists(*f_.live_marker, ec) && deps_.previous_run_unclean;
    std::filesystem::remove(*f_.live_marker, ec);
    deps_.pet.set_live_marker(*f_.live_marker);
  }
  if (saved.crash_off) {
    saved.crash_off = false;
    rewrite = true;
    // A rest the guard once stored as the switch ends here; the file is written only when
    // the switch is still off.
    (void)deps_.settings.update_if([](settings::AppSettings& s) {
      if (s.pet_roam.enabled) return false;
      s.pet_roam.enabled = true;
      return true;
    });
  }
  if (crashed_out) {
    LOG_WARN("pet: the last run ended uncleanly with the pet out; it rests this run");
    // Stops at the largest value, since wrapping to 0 would wipe out the count.
    if (saved.crashes < std::numeric_limits<std::uint32_t>::max()) saved.crashes += 1;
    rewrite = true;
  }
  // Written before the move below empties saved; from then on state_.saved is the only copy.
  if (rewrite && state_path) (void)save_roam_state(saved, *state_path);
  // One saved crash followed by a clean run lets the pet out. A second crash makes the count 2,
  // and then later runs rest as well, even after a clean one, for as long as the count stays
  // there.
  f_.crash_rest = crashed_out || saved.crashes >= 2;
  state_ = new_state(std::move(saved), c, wall_seed(deps_.clock.wall_now()));
  state_.state_path = state_path;
  f_.pet_settings = deps_.settings.get_settings().pet_roam;
  state_.mode = f_.pet_settings.mode;
  // A compositing manager coming or going is seen by the availability check that a
  // settings pass runs.
  compositing_watch_ = deps_.system.compositing.subscribe(
      [&pet = deps_.pet] { pet.send(RoamMsg{.kind = RoamMsg::Kind::SettingsChanged}); });
  // Needs f_.pet_settings, the mode and the paths set above, so it comes after them.
  refresh_settings();
  tail();
}

// Calls started once, after the first publishing and before any message is taken.
void PetLoop::run(RoamReceiver& receiver, const std::function<void()>& started) {
  start();
  if (started) started();
  for (;;) {
    auto due = deadline();
    // Without a deadline the thread sleeps until a message comes, so a timer missing from
    // deadline() is not served on time.
    auto message = due ? receiver.recv_until(deps_.clock, *due) : receiver.recv();
    if (!message) {
      // Anything but a timeout means no more messages can be received, and the loop ends.
      if (message.error() != utils::RecvError::Timeout) return;
      handle(RoamMsg{.kind = RoamMsg::Kind::Wake});
      continue;
    }
    // Leaves without tail, so nothing is published on the way out.
    if (message->kind == RoamMsg::Kind::Stop) return;
    handle(std::move(*message));
  }
}

void PetLoop::handle(RoamMsg message) {
  dispatch(message);
  tail();
}

// Needs both the loop's instant and the wall-clock time to lie ahead; the first to pass ends the
// snooze.
bool PetLoop::snooze_valid(const Clock& c) const {
  return state_.snooze_until && c.now < *state_.snooze_until && deadline_ahead(state_.snooze_until_ms, c.unix_ms);
}

// No reason to keep the pet in besides a recording: none of the environment hides, no
// call or its linger, no snooze.
bool PetLoop::shown_hides_clear(const Clock& c) const {
  const State& s = state_;
  bool linger = s.call_linger_until && c.now < *s.call_linger_until;
  return !s.off && s.perimeter && !s.fullscreen && !s.mirror && !s.display && !s.locked && !s.call && !linger &&
         !snooze_valid(c);
}

// Answers the earliest moment at which a Wake has something to do, or nothing when only a message
// can change matters. It is worked out afresh before each wait, so handlers just set their times
// and need not arm a timer.
std::optional<Instant> PetLoop::deadline() {
  const Clock c = clock();
  const Instant now = c.now;
  const State& s = state_;
  std::optional<Instant> due;
  if (s.snooze_until) {
    // Takes the sooner of the two clocks, as snooze_valid does. With 300,000 ms left by wall time
    // the wait is at most 300 s; a wall time already passed makes it due now, without subtracting
    // into the negative.
    auto ahead = deadline_ahead(s.snooze_until_ms, c.unix_ms) ? std::chrono::milliseconds(s.snooze_until_ms - c.unix_ms)
                                                              : std::chrono::milliseconds(0);
    earliest(due, std::min(*s.snooze_until, now + ahead));
  }
  earliest(due, s.call_linger_until);
  if (s.agent_app) earliest(due, s.agent_until);
  // The timers of the current act count only while the pet can be seen; a hidden pet needs no
  // wakes for strolls or poses.
  if (shown_hides_clear(c) && !s.recording) {
    earliest(due, s.click_cooldown_until);
    if (std::holds_alternative<brain::act::Idle>(s.act)) {
      // A held-back cheer or intro is due at once, or when the quiet period ends if that is later.
      if ((s.cheer_pending && !s.flag_since) || s.intro_pending) earliest(due, latest({now, s.quiet_until}));
      const double threshold = brain::sleep_threshold_s(c.hour);
      const double idle = deps_.idle.seconds_since_input();
      // A raised flag or a low battery rules out strolls, so no stroll time is offered.
      if (!s.flag_since && !s.low_battery) {
        if (s.next_stroll_at && idle < threshold) {
          // Every one of these must have passed: with the stroll due in 2 s and quiet for 5 s
          // more, the wake comes in 5 s.
          earliest(due, latest({now + LEAST_STEP, s.next_stroll_at, s.quiet_until, s.click_cooldown_until}));
        }
        // A walk for the agent's app needs that app out of the front, its time still open and a
        // user who is not idle past the sleep threshold.
        if (idle < threshold && !s.reduce_motion && s.agent_app && s.agent_until && now < *s.agent_until &&
            s.front_app != *s.agent_app) {
          Instant cooldown_end = s.last_stroll_end
                                     ? *s.last_stroll_end + seconds(brain::mode_table(s.mode).agent_cooldown.count())
                                     : now;
          // After 12 s without input 18 s of the 30 remain. After 40 s the difference would be
          // negative, so it counts as 0 and LEAST_STEP decides.
          earliest(due, latest({now + LEAST_STEP, now + seconds(std::max(0.0, AGENT_WAIT_S - idle)), cooldown_end,
                                s.quiet_until, s.click_cooldown_until}));
        }
      }
      // The moment the pet would fall asleep if no input comes: idle for 100 s with a threshold of
      // 300 s gives 200 s from now. Past the threshold there is nothing left to wait for.
      if (idle < threshold) earliest(due, now + seconds(threshold - idle));
    } else if (const auto* walk = std::get_if<brain::act::Walk>(&s.act)) {
      // Reading the perimeter needs no check here, because shown_hides_clear is false without one.
      earliest(due, walk->walk.start + place::walk_ticks(walk->walk, *s.perimeter) * place::TICK);
      earliest(due, brain::next_leg_start(s, now));
    } else if (const auto* posing = std::get_if<brain::act::Posing>(&s.act)) {
      earliest(due, posing->ends_at);
    } else if (const auto* intro = std::get_if<brain::act::Intro>(&s.act)) {
      earliest(due, intro->next_at);
      if (intro->walk) earliest(due, brain::next_leg_start(s, now));
    }
  }
  // The timers from here on run for a hidden pet too.
  earliest(due, f_.screens_retry_at);
  const auto& link = deps_.pet.link;
  // Wakes the loop as the quiet window closes, so that tail can publish what it held back. A
  // running recording gets no deadline from here.
  if (!link.RECORDING.load() && link.quiet(now)) {
    earliest(due, now + std::chrono::milliseconds(link.QUIET_UNTIL_MS.load() - link.ms_since_start(now)));
  }
  if (!f_.start_passed) earliest(due, link.start + START_HOLD);
  // A scan that has never run is due at once.
  if (!busy() && window_scan_wanted()) earliest(due, f_.window_scan_at.value_or(now));
  return due;
}

// Picks the handler for one message and may move parts out of it, so the message is used up
// afterwards. Publishing is left to tail, which is why a kind such as Redraw only sets a mark.
void PetLoop::dispatch(RoamMsg& m) {
  using Kind = RoamMsg::Kind;
  switch (m.kind) {
    case Kind::Input:
      if (!m.input) return;
      return on_input(std::move(*m.input));
    case Kind::Drag: return on_drag(m);
    case Kind::Summon: return on_summon();
    case Kind::AppActivated:
      tick(brain::input::AppActivated{m.bundle_id.value_or("")});
      return scan_screen_windows();
    case Kind::SettingsChanged: return refresh_settings();
    case Kind::Account: return on_account(m.on);
    case Kind::AccountCleared: return on_account_cleared();
    case Kind::Level: return on_level(m.level);
    case Kind::ScreensChanged:
      // Only the first change of a burst sets the time: changes at 0, 0.4 and 0.9 s lead to one
      // request at 1 s.
      if (!f_.screens_retry_at) f_.screens_retry_at = deps_.clock.now() + SCREENS_SETTLE;
      return;
    case Kind::Screens: return on_screens(std::move(m.screens));
    case Kind::Flags: return on_flags();
    case Kind::Redraw: f_.redraw = true; return;
    case Kind::SnoozeUntil: return on_tray_snooze(m.until_ms);
    case Kind::Snooze: return on_snooze_minutes(m.minutes, m.origin);
    case Kind::AllowDisplay: return on_allow_display();
    case Kind::CallProbe: return probe_call();
    case Kind::ListenersChanged: return on_listeners_changed();
    case Kind::Power: return read_battery();
    case Kind::ReduceMotion:
      return tick(brain::input::ReduceMotion{deps_.system.session.reduce_motion().value_or(false)});
    case Kind::Sleep:
    case Kind::Session:
    case Kind::ScreenLock: return on_locked(m.kind, m.on);
    case Kind::StatusDeferred: f_.status_due = true; return;
    case Kind::TurnOff: return on_turn_off();
    case Kind::ClearCrashRest: return on_clear_crash_rest();
    case Kind::Wake: return wake_steps();
    case Kind::Stop: return;
  }
}

// The drag and the walk progress are settled before the tick, so the brain handles the start of a
// recording with walk_cap already in place. The end asks for a redraw because frames were
// withheld; the mark lasts until publish_frame runs.
void PetLoop::on_input(brain::Input input) {
  if (const auto* rec = std::get_if<brain::input::Recording>(&input)) {
    if (rec->on) {
      f_.drag.reset();
      state_.walk_cap = deps_.pet.walk_progress.take();
    }
    if (!rec->on) f_.redraw = true;
  }
  tick(std::move(input));
}

// Brings the pet back to its place on the wall by forgetting where the user dragged it. It lifts
// neither a snooze nor the off switch, so a caller who wants those gone must send that first.
void PetLoop::on_summon() {
  const Instant now = deps_.clock.now();
  if (busy()) return;
  f_.drag.reset();
  f_.drag_origin.reset();
  state_.held = false;
  brain::stop_walk(state_, now, std::nullopt);
  state_.next_stroll_at.reset();
  state_.click_cooldown_until.reset();
  state_.seq += 1;
  f_.redraw = true;
}

void PetLoop::on_account(bool other_account) {
  if (other_account) {
    if (forget_account(state_.saved)) save(state_);
    state_.level.reset();
    // Cleared along with the level, so the former account's refresh time is not kept for the new
    // one.
    f_.last_level_refresh.reset();
  }
  f_.start_forced = true;
  refresh_availability();
  refresh_level_daily();
}

void PetLoop::on_account_cleared() {
  if (forget_account(state_.saved)) save(state_);
  state_.level.reset();
  f_.last_level_refresh.reset();
  refresh_availability();
}

// Saves and redraws only on a change but ticks the brain either way. The brain takes a signed
// number, so a level beyond its range is capped, not turned negative.
void PetLoop::on_level(std::uint64_t level) {
  if (state_.saved.level != level) {
    state_.saved.level = level;
    save(state_);
    f_.redraw = true;
  }
  tick(brain::input::Level{static_cast<std::int64_t>(
      std::min<std::uint64_t>(level, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))});
}

void PetLoop::on_flags() {
  if (!f_.signal_folder) return;
  // Draining empties the folder, so each marker is seen once. The flags reach the brain one by
  // one, in listing order.
  for (brain::Flag flag : hook::drain_hook_folder(*f_.signal_folder)) {
    f_.hook_signal_seen = true;
    tick(brain::input::Flag{flag});
  }
}

void PetLoop::on_tray_snooze(std::optional<std::int64_t> until_ms) {
  if (!until_ms) return on_snooze_until(std::nullopt, SnoozeOrigin::Tray);
  // Casting a negative time to unsigned would place it far in the future. As 0 it is simply past,
  // and on_snooze_until clears the snooze.
  std::uint64_t end = *until_ms > 0 ? static_cast<std::uint64_t>(*until_ms) : 0;
  on_snooze_until(end, SnoozeOrigin::Tray);
}

// Accepts the three offered lengths and nothing else, and only with the pet switched on. 15
// minutes become 900,000 ms added to the wall time; an origin code other than 1 or 2 counts as
// Settings.
void PetLoop::on_snooze_minutes(std::uint32_t minutes, std::uint8_t origin_code) {
  if (!f_.pet_settings.enabled || (minutes != 15 && minutes != 30 && minutes != 60)) return;
  auto origin = origin_code == 1 ? SnoozeOrigin::Bubble : origin_code == 2 ? SnoozeOrigin::Tray : SnoozeOrigin::Settings;
  on_snooze_until(clock().unix_ms + std::uint64_t{minutes} * 60'000, origin);
}

// Allows the external displays connected right now, then asks for the screens again so that
// on_screens judges them anew.
void PetLoop::on_allow_display() {
  allow_displays(state_.saved, deps_.system.displays.read_display_set().external);
  save(state_);
  request_screens();
}

void PetLoop::on_listeners_changed() {
  if (busy()) {
    // wake_steps sets the listeners once the link is free.
    f_.av_listeners_deferred = true;
  } else if (f_.av_listeners_wanted) {
    set_listeners(true);
  }
}

void PetLoop::on_clear_crash_rest() {
  if (!f_.crash_rest) return;
  f_.crash_rest = false;
  state_.saved.crashes = 0;
  save(state_);
  refresh_availability();
}

// A drag is known by its seq: "start" opens it, and later phases with another seq are ignored.
// Dictation or a pet no longer shown drops the open drag, so its remaining messages do nothing.
void PetLoop::on_drag(const RoamMsg& m) {
  if (busy()) {
    f_.drag.reset();
    return;
  }
  const Clock c = clock();
  if (!f_.layout || f_.layout->no_room || !state_.perimeter) return;
  if (!brain::view(state_, c, deps_.idle).shown) {
    f_.drag.reset();
    return;
  }
  const place::Rect& area = f_.layout->screen;
  const double box = f_.layout->box;
  bool same = f_.drag && f_.drag->seq == m.seq;
  if (m.phase == "start") {
    // A pet the user already put somewhere is picked up from there, not from its wall.
    place::Rect anchor = f_.drag          ? place::Rect{f_.drag->x, f_.drag->y, box, box}
                         : f_.drag_origin ? *f_.drag_origin
                                          : place::cell_origin(*f_.layout, state_.pos);
    state_.held = true;
    brain::stop_walk(state_, c.now, std::nullopt);
    state_.next_stroll_at.reset();
    state_.click_cooldown_until.reset();
    state_.seq += 1;
    // The anchor stays fixed for the whole drag, and dx and dy count from it, not from the last
    // message. With x at 100, offsets of 5 and then 12 are both applied to 100, so a lost move
    // does no harm.
    f_.drag = LoopFields::Drag{m.seq, anchor.x, anchor.y};
    f_.drag_origin = fit_box(area, box, anchor);
    return;
  }
  if (!same) return;
  if (m.phase == "move" || m.phase == "end") {
    place::Rect anchor{f_.drag->x, f_.drag->y, box, box};
    // When drag_move gives no place, the pet keeps the last one.
    if (auto moved = drag_move(area, box, anchor, m.dx, m.dy)) f_.drag_origin = moved;
  }
  // Both phases leave drag_origin as it is, so a cancelled drag does not jump back; on_summon is
  // what clears it.
  if (m.phase == "end" || m.phase == "cancel") {
    if (f_.drag_origin) LOG_INFO("pet placement: {} x={} y={}", m.phase, f_.drag_origin->x, f_.drag_origin->y);
    f_.drag.reset();
  }
}

void PetLoop::on_screens(std::vector<place::Screen> screens) {
  const Instant now = deps_.clock.now();
  if (!f_.available) return;
  if (busy()) {
    // This list is dropped and a fresh one requested later, as the screens may change in the
    // meantime.
    f_.screens_retry_at = now + SCREENS_BUSY_RETRY;
    return;
  }
  f_.have_screens = true;
  f_.screens_refresh_at = now + SCREENS_REFRESH_EVERY;
  f_.primary_height = screens.empty() ? 0 : screens.front().frame.h;
  if (screens != f_.screens) {
    f_.screens = screens;
    f_.redraw = true;
  }
  const auto& prefs = deps_.system.preferences;
  place::DockPrefs dock;
  dock.side = place::dock_side(prefs.dock_text("orientation"));
  dock.tilesize = prefs.dock_number("tilesize").value_or(48);
  dock.autohide = prefs.pref_bool("com.apple.dock", "autohide").value_or(false);
  dock.magnification = prefs.pref_bool("com.apple.dock", "magnification").value_or(false);
  dock.largesize = prefs.dock_number("largesize");
  place::Layout layout = place::layout(f_.screens, dock, f_.pet_settings.character, f_.pet_settings.size);
  // Compared apart from the screens, because the layout also depends on the Dock and on the pet's
  // character and size.
  if (!f_.layout || !(layout == *f_.layout)) {
    f_.layout = layout;
    brain::set_perimeter(state_, layout.perimeter(), now);
    f_.redraw = true;
  }
  platform::DisplaySet displays = deps_.system.displays.read_display_set();
  // The first time, the displays already connected count as allowed. This must come before the
  // check below, which would otherwise find each of them unknown. Later, with A saved, connecting
  // B makes unknown true.
  if (!state_.saved.displays_seeded) {
    state_.saved.displays_seeded = true;
    allow_displays(state_.saved, displays.external);
    save(state_);
  }
  bool unknown = std::ranges::any_of(displays.external, [&](const std::string& id) {
    return std::ranges::find(state_.saved.displays, id) == state_.saved.displays.end();
  });
  tick(brain::input::Displays{displays.mirrored, unknown});
  scan_screen_windows();
  tick(brain::input::Tick{});
}

// No time ends the snooze, and so does a time already past. A time ahead is saved with its origin,
// the switch and the mode of that moment, then handed to the brain.
void PetLoop::on_snooze_until(std::optional<std::uint64_t> until_ms, SnoozeOrigin origin) {
  SavedState& saved = state_.saved;
  if (!until_ms) {
    saved.hidden_until_ms.reset();
    saved.snooze.reset();
    save(state_);
    return tick(brain::input::Snooze{std::nullopt});
  }
  summon::GENERATION.fetch_add(1);
  f_.drag.reset();
  const std::uint64_t now_ms = clock().unix_ms;
  std::optional<std::uint64_t> end;
  if (deadline_ahead(*until_ms, now_ms)) {
    end = *until_ms;
    saved.hidden_until_ms = *until_ms;
    saved.snooze = SnoozeRecord{now_ms, *until_ms, origin, f_.pet_settings.enabled, f_.pet_settings.mode};
  } else {
    saved.hidden_until_ms.reset();
    saved.snooze.reset();
  }
  save(state_);
  tick(brain::input::Snooze{end});
}

void PetLoop::on_locked(RoamMsg::Kind kind, bool on) {
  if (kind == RoamMsg::Kind::Sleep) f_.asleep = on;
  if (kind == RoamMsg::Kind::Session) f_.session_off = on;
  if (kind == RoamMsg::Kind::ScreenLock) f_.screen_locked = on;
  // Three separate reasons, and one is enough: when the machine wakes with the screen still
  // locked, asleep clears but the pet stays locked.
  tick(brain::input::Locked{f_.asleep || f_.session_off || f_.screen_locked});
  if (on) return;
  f_.redraw = true;
  refresh_availability();
  request_screens();
}

void PetLoop::on_turn_off() {
  auto stored = deps_.settings.update_if([](settings::AppSettings& s) {
    if (!s.pet_roam.enabled) return false;
    s.pet_roam.enabled = false;
    return true;
  });
  // Stops on a failed write and also when the switch was already off, so no needless notice goes
  // out.
  if (!stored || !*stored) return;
  deps_.pet.settings_emit_pending.store(true);
  refresh_settings();
}

// A Wake does not say which timer ran out, so each step checks its own time, and running it early
// is harmless.
void PetLoop::wake_steps() {
  const Instant now = deps_.clock.now();
  if (f_.screens_retry_at && now >= *f_.screens_retry_at) {
    f_.screens_retry_at.reset();
    request_screens();
  }
  if (!f_.start_passed && now - deps_.pet.link.start >= START_HOLD) refresh_availability();
  if (f_.av_listeners_deferred && !busy()) {
    f_.av_listeners_deferred = false;
    set_listeners(f_.av_listeners_wanted);
  }
  if (f_.call_probe_deferred && !busy()) probe_call();
  if (!busy() && (!f_.window_scan_at || now >= *f_.window_scan_at) && window_scan_wanted()) {
    // Both times move on before the work, so the next deadline lies ahead. The screens are asked
    // for at most every 30 s, on the back of the 3 s scan.
    f_.window_scan_at = now + WINDOW_SCAN_EVERY;
    if (!f_.screens_refresh_at || now >= *f_.screens_refresh_at) {
      f_.screens_refresh_at = now + SCREENS_REFRESH_EVERY;
      request_screens();
    }
    scan_screen_windows();
  }
  // Half an hour out without a crash clears the record.
  if (state_.saved.crashes != 0 && f_.out_since && now - *f_.out_since >= CRASH_COUNT_RESET) {
    state_.saved.crashes = 0;
    save(state_);
  }
  tick(brain::input::Tick{});
}

// Runs after every message. It first drops a saved snooze that has run out, then publishes in a
// fixed order.
void PetLoop::tail() {
  const Clock c = clock();
  SavedState& saved = state_.saved;
  if (saved.hidden_until_ms && !snooze_valid(c)) {
    saved.hidden_until_ms.reset();
    saved.snooze.reset();
    save(state_);
  }
  const State& s = state_;
  // True when the user's return is what matters next: a flag was raised and its app is still in
  // front, or input has been missing long enough for sleep.
  bool waiting_for_user = (s.flag_since && s.front_app == s.flag_app) ||
                          deps_.idle.seconds_since_input() >= brain::sleep_threshold_s(c.hour);
  deps_.pet.wake_watch.store(shown_hides_clear(c) && !s.recording && waiting_for_user);
  // wake_watch is already up to date here. The marks for redraw, tray and status stay set, and
  // deadline brings the loop back when the quiet window closes.
  if (busy()) return;
  publish_frame();
  publish_tray();
  publish_settings_notice();
  publish_status();
}

// Composes the frame and hands it to the main thread only if it differs from the last one or a
// redraw is due. A difference outside frame.render is applied with emit false; a redraw of a
// visible pet sets emit even when nothing changed.
void PetLoop::publish_frame() {
  const brain::View v = brain::view(state_, clock(), deps_.idle);
  auto [frame, geometry] = compose_frame(FrameInputs{
      .view = v,
      .layout = f_.layout,
      .settings = f_.pet_settings,
      .level = state_.saved.level,
      .have_screens = f_.have_screens,
      .drag_open = f_.drag.has_value(),
      .drag_origin = f_.drag_origin,
  });
  deps_.pet.geometry.store(geometry);
  if (geometry.still && deps_.install_mouse_monitor) deps_.run_on_main(deps_.install_mouse_monitor);
  const bool redraw = std::exchange(f_.redraw, false);
  const bool changed = !f_.last_frame || !frame.same(*f_.last_frame);
  // A redraw of a pet that stays out of sight sends nothing.
  const bool both_hidden = !frame.render.visible && (!f_.last_frame || !f_.last_frame->render.visible);
  bool post = changed || redraw;
  if ((redraw || !f_.last_frame) && both_hidden) post = false;
  frame.emit = redraw || !f_.last_frame || !(frame.render == f_.last_frame->render);
  // The closure takes its own copy, since frame is moved into last_frame next and the main thread
  // runs later.
  if (post && deps_.apply_frame) deps_.run_on_main([apply = deps_.apply_frame, frame] { apply(frame); });
  f_.last_frame = std::move(frame);
}

void PetLoop::publish_tray() {
  const Clock c = clock();
  PetTrayFlags flags{!state_.off && state_.perimeter.has_value(), snooze_valid(c),
                     state_.display && !state_.mirror && !state_.locked};
  // Changed flags also settle tray_due, so one pass syncs the tray once at most.
  if (deps_.pet.link.set_pet_tray_flags(flags)) {
    state_.tray_due = false;
    if (deps_.tray_sync) deps_.tray_sync();
  } else if (state_.tray_due) {
    state_.tray_due = false;
    if (deps_.tray_sync) deps_.tray_sync();
  }
}

void PetLoop::publish_settings_notice() {
  if (!deps_.pet.settings_emit_pending.exchange(false)) return;
  deps_.run_on_main([&pet = deps_.pet, &clock = deps_.clock, emit = deps_.emit_to_main] {
    // Asked again on the main thread, because a recording may have begun since the loop queued
    // this. The mark is set before the message goes out, so the loop finds it when it comes round.
    if (pet.link.busy(clock.now())) {
      pet.settings_emit_pending.store(true);
      pet.send(RoamMsg{.kind = RoamMsg::Kind::StatusDeferred});
      return;
    }
    emit("settings-changed", R"({"setting":"pet_roam"})");
  });
}

void PetLoop::publish_status() {
  PetRoamStatus status = build_status(clock());
  bool changed = deps_.pet.status.store(status);
  // After a deferral the stored status is already equal, so status_due is what gets it sent again.
  if (!changed && !f_.status_due) return;
  f_.status_due = false;
  deps_.run_on_main([&pet = deps_.pet, &clock = deps_.clock, emit = deps_.emit_to_main,
                     payload = to_json(status)] {
    if (pet.link.busy(clock.now())) {
      pet.send(RoamMsg{.kind = RoamMsg::Kind::StatusDeferred});
      return;
    }
    emit("pet-roam-status", payload);
  });
}

// Gives one reason for each answer: an off state hides all the hidden reasons, and among those the
// first match in the order below wins. A locked session during a call is reported as Locked.
PetRoamStatus PetLoop::build_status(const Clock& c) const {
  const State& s = state_;
  PetRoamStatus out;
  out.supported = true;
  out.roaming = !s.off && s.perimeter.has_value();
  if (s.off) {
    out.off = s.off;
  } else if (!s.perimeter) {
    out.off = brain::Off::NoRoom;
  }
  if (f_.have_screens && f_.layout && f_.layout->no_room) out.no_room = place::NoRoom::Small;
  if (!out.off) {
    if (s.locked) {
      out.hidden = brain::Hidden::Locked;
    } else if (s.mirror) {
      out.hidden = brain::Hidden::Mirror;
    } else if (s.display) {
      out.hidden = brain::Hidden::Display;
    } else if (s.fullscreen) {
      out.hidden = brain::Hidden::Fullscreen;
    } else if (s.call || (s.call_linger_until && c.now < *s.call_linger_until)) {
      out.hidden = brain::Hidden::Call;
    } else if (snooze_valid(c)) {
      out.hidden = brain::Hidden::Tray;
    }
  }
  // Reported even while the pet is off or hidden for another reason.
  if (snooze_valid(c)) out.snoozed_until_ms = s.snooze_until_ms;
  out.mic_rule = mic_rule();
  const std::string folder = hook_folder_text(f_.signal_folder, deps_.home);
  out.hook_claude = hook_claude(folder);
  out.hook_codex = hook_codex(folder);
  out.hook_seen = f_.hook_signal_seen;
  return out;
}

}  // namespace roam
