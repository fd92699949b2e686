/*
 * Runs one brain step. Elapsed time is first charged to the day on record, then the day may roll
 * over, the input is applied, and roaming, deadlines, hiding and behaviour are recomputed in that
 * order. Input handlers change the shared State directly but queue telemetry, saves and flag
 * reports as effects, which run once the state has settled. The handlers mostly leave marks such
 * as a pending cheer or a deadline, and the behaviour stage acts on them when the pet is visible
 * and no recording is on.
 */
#include "roam/brain/tick.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/idle_time.hpp"
#include "roam/brain/moves.hpp"
#include "roam/brain/save.hpp"
#include "telemetry/buffer.hpp"

namespace roam::brain {

namespace {

using namespace std::chrono_literals;

// Counted from the end of a recording or from a paste; until it has passed, no greeting, cheer or
// stroll starts and a raised flag is not cleared by the user's return.
constexpr Duration QUIET_AFTER = 2500ms;
constexpr Duration CODING_AGENT_WAIT = 600s;
constexpr Duration OTHER_AGENT_WAIT = 45s;
constexpr Duration CALL_LINGER = 60s;
constexpr Duration FLAG_DEBOUNCE = 10s;
constexpr Duration FLAG_TOO_LATE = 1800s;
constexpr Duration NOD_WITHIN = 25s;
constexpr double NOD_IDLE_S = 5;
constexpr Duration NOD_LENGTH = 1200ms;
constexpr Duration FLAG_CLEAR_AFTER = 3s;
constexpr double FLAG_CLEAR_IDLE_S = 2;
constexpr Duration CLICK_POSE = 3s;
constexpr Duration CLICK_COOLDOWN = 12s;

// What the stages of one step share. The clock is sampled once, so deadlines set and tested within
// a step agree on the time. An absent deadline is neither reached nor ahead, so the two tests are
// not opposites.
struct Step {
  State& s;
  Env& env;
  Clock clock;
  std::vector<Effect> effects;

  Instant now() const { return clock.now; }
  bool reached(const std::optional<Instant>& at) const { return at && clock.now >= *at; }
  bool ahead(const std::optional<Instant>& at) const { return at && clock.now < *at; }
};

void clear_agent_window(State& s) {
  s.agent_app.reset();
  s.agent_until.reset();
}

// An absent flag_since is what marks the flag as down; the kind and application of the last flag
// stay in place.
void lower_flag(Step& st) {
  st.s.flag_since.reset();
  st.effects.push_back(effect::FlagShown{std::nullopt});
}

// Shown time since the previous step goes to the current day.
void account(Step& st) {
  State& s = st.s;
  // An interval counts as shown by how it began: the previous step must have ended with the pet
  // visible and no recording on.
  if (!s.shown_at_last_tick || !s.last_tick_at) return;
  if (st.now() > *s.last_tick_at) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(st.now() - *s.last_tick_at).count();
    s.daily.out_ms += static_cast<std::uint64_t>(ms);
  }
  // The counters are unsigned, so a reading below the last one is skipped rather than wrapped into
  // a huge sum.
  if (st.clock.cpu_ms > s.last_tick_cpu_ms) s.daily.cpu_ms += st.clock.cpu_ms - s.last_tick_cpu_ms;
}

// Must follow account, so that an interval crossing midnight goes whole to the day that ended. A
// summary is queued only for a day that was really counted (0 means none yet) and on which the pet
// roamed.
void roll_day(Step& st) {
  State& s = st.s;
  if (s.daily.day == st.clock.day) return;
  if (s.daily.day != 0 && s.active_today) st.effects.push_back(effect::Daily{s.daily});
  s.daily = DailyStats{};
  s.daily.day = st.clock.day;
  s.active_today = roaming(s);
}

void on_recording(Step& st, const input::Recording& in) {
  State& s = st.s;
  if (in.on) {
    // A repeated start must not wipe the paste and finish marks of the recording under way.
    if (s.recording) return;
    s.pasted = false;
    s.done_seen = false;
    s.click_cooldown_until.reset();
    if (s.flag_since) {
      lower_flag(st);
      s.cheer_pending = true;
      // Forgetting the last cheer keeps the 600 s gap from swallowing the one owed for this flag.
      s.last_cheer_at.reset();
    }
    if (std::holds_alternative<act::Walk>(s.act) || std::holds_alternative<act::Intro>(s.act)) {
      // The cap makes the pet stop where the window last drew it; it is then dropped so that it
      // serves one recording only.
      stop_walk(s, st.now(), s.walk_cap);
      s.walk_cap.reset();
    }
    s.recording = true;
    return;
  }
  // The first pasted dictation of the day earns a cheer, unless the pipeline reported
  // its own finish (which shows its own reaction).
  if (s.recording && s.pasted && !s.done_seen && s.cheer_day != st.clock.day) {
    s.cheer_day = st.clock.day;
    s.cheer_pending = true;
  }
  s.quiet_until = st.now() + QUIET_AFTER;
  s.recording = false;
}

void on_pasted(Step& st, const input::Pasted& in) {
  State& s = st.s;
  s.pasted = true;
  s.quiet_until = st.now() + QUIET_AFTER;
  // A paste into an unknown application ends the wait for an agent but leaves the time and
  // application of the last known paste.
  if (!in.app) return clear_agent_window(s);
  s.last_paste_at = st.now();
  s.last_paste_app = in.app;
  s.agent_app = in.app;
  s.agent_until = st.now() + (in.coding ? CODING_AGENT_WAIT : OTHER_AGENT_WAIT);
}

void on_call(Step& st, bool on) {
  State& s = st.s;
  // Only the change from on to off starts the linger, so a repeated "off" does not extend it.
  if (!on && s.call) s.call_linger_until = st.now() + CALL_LINGER;
  s.call = on;
}

// Answers an agent's report with nothing, a nod or a raised flag, depending on how long ago the
// last paste was and whether the user is still at that application. A paste 20 s ago gives a nod
// at most; one 60 s ago raises the flag unless the user is there and active.
void on_flag(Step& st, Flag kind) {
  State& s = st.s;
  // A dropped report does not restart the debounce: of reports at 0, 8 and 11 s, the second is
  // ignored and the third handled.
  if (s.last_flag_at && st.now() < *s.last_flag_at + FLAG_DEBOUNCE) return;
  s.last_flag_at = st.now();
  s.daily.hook_seen = true;
  clear_agent_window(s);
  if (!s.last_paste_app || !s.last_paste_at) return;
  Duration since = st.now() - *s.last_paste_at;
  if (since > FLAG_TOO_LATE) return;
  // The agent finished while the user is still with it: a nod is enough.
  bool at_agent = s.front_app == *s.last_paste_app && st.env.idle.seconds_since_input() < NOD_IDLE_S;
  if (since < NOD_WITHIN || at_agent) {
    if (visible_eligible(s, st.clock) && !s.recording) pose(s, Pose::Nod, st.now(), NOD_LENGTH, false);
    return;
  }
  // A "done" raised since the last paste outranks a later "needs you".
  if (s.flag_since && s.flag == Flag::Done && kind == Flag::NeedsYou && *s.flag_since >= *s.last_paste_at) return;
  s.flag = kind;
  s.flag_since = st.now();
  s.flag_app = *s.last_paste_app;
  // The pet then stays put, because behaviour starts no stroll while a flag is up.
  if (std::holds_alternative<act::Walk>(s.act)) stop_walk(s, st.now(), std::nullopt);
  st.effects.push_back(effect::FlagShown{kind});
}

// A click (no activity kind) or a bubble activity.
void on_touch(Step& st, std::optional<std::uint8_t> activity) {
  State& s = st.s;
  static constexpr std::array<Pose, 4> POSES{Pose::Petting, Pose::Feed, Pose::Highfive, Pose::Dance};
  static constexpr std::array<Duration, 4> LENGTHS{3s, 3s, 10s, 3s};
  // The kind indexes both tables, so 0 to 3 are valid and a larger number is ignored.
  if (activity && *activity >= POSES.size()) return;
  if (!visible_eligible(s, st.clock) || s.recording) return;
  if (std::holds_alternative<act::Intro>(s.act)) stop_walk(s, st.now(), std::nullopt);
  s.daily.petted += 1;
  clear_agent_window(s);
  if (s.flag_since) lower_flag(st);
  if (activity) {
    pose(s, POSES[*activity], st.now(), LENGTHS[*activity], true);
  } else {
    const auto* posing = std::get_if<act::Posing>(&s.act);
    // A click during the 10 s high-five pose completes it and earns a cheer; at other times a
    // click gets the play pose.
    bool highfive = posing && posing->pose == Pose::Highfive;
    pose(s, highfive ? Pose::Cheer : Pose::Play, st.now(), CLICK_POSE, true);
  }
  // Measured from the touch, not from the end of the pose: after a 3 s pose, strolls stay blocked
  // for about 9 s more.
  s.click_cooldown_until = st.now() + CLICK_COOLDOWN;
}

void on_snooze(Step& st, std::optional<std::uint64_t> until_ms) {
  State& s = st.s;
  if (!until_ms) {
    // Clearing the Instant is enough to end the snooze, since hiding needs both deadlines to be
    // ahead.
    s.snooze_until.reset();
    return;
  }
  s.daily.hides_manual += 1;
  s.snooze_until_ms = *until_ms;
  if (deadline_ahead(*until_ms, st.clock.unix_ms)) {
    s.snooze_until = st.now() + std::chrono::milliseconds(*until_ms - st.clock.unix_ms);
  } else {
    s.snooze_until.reset();
  }
}

void on_level(Step& st, std::int64_t n) {
  State& s = st.s;
  // The first level reported is just a baseline. Later the highest one is kept, so after 5 a
  // report of 3 changes nothing, a second 5 brings no cheer and 6 does.
  if (s.level && n > *s.level) s.cheer_pending = true;
  s.level = s.level ? std::max(*s.level, n) : n;
}

// One overload per input kind.
struct Apply {
  Step& st;
  void operator()(const input::Recording& in) { on_recording(st, in); }
  void operator()(const input::Pasted& in) { on_pasted(st, in); }
  void operator()(const input::DictationDone&) {
    // Holds until the next recording starts: it withdraws a pending cheer and keeps a rare event
    // or the day's first paste from adding one.
    st.s.done_seen = true;
    st.s.cheer_pending = false;
  }
  void operator()(input::AppActivated& in) { st.s.front_app = std::move(in.bundle_id); }
  void operator()(const input::CallActive& in) { on_call(st, in.on); }
  void operator()(const input::Fullscreen& in) { st.s.fullscreen = in.on; }
  void operator()(const input::Displays& in) {
    st.s.mirror = in.mirror;
    st.s.display = in.display;
  }
  void operator()(const input::Locked& in) { st.s.locked = in.on; }
  void operator()(const input::LowBattery& in) { st.s.low_battery = in.on; }
  void operator()(const input::ReduceMotion& in) {
    st.s.reduce_motion = in.on;
    if (in.on && std::holds_alternative<act::Walk>(st.s.act)) stop_walk(st.s, st.now(), std::nullopt);
  }
  void operator()(const input::Flag& in) { on_flag(st, in.kind); }
  void operator()(const input::Click&) { on_touch(st, std::nullopt); }
  void operator()(const input::Activity& in) { on_touch(st, in.kind); }
  void operator()(const input::Snooze& in) { on_snooze(st, in.until_ms); }
  void operator()(const input::Rare&) {
    if (!st.s.done_seen) st.s.cheer_pending = true;
  }
  void operator()(const input::Level& in) { on_level(st, in.level); }
  void operator()(const input::Tick&) {}
};

// Roaming switches produce one Status each; the first step reports only roaming.
void update_roaming(Step& st) {
  State& s = st.s;
  bool now_roaming = roaming(s);
  // With no off reason, a missing perimeter is the cause; User merely fills the field when the pet
  // is roaming.
  Off reason = s.off ? *s.off : s.perimeter ? Off::User : Off::NoRoom;
  if (s.last_roaming == now_roaming) {
    if (now_roaming) s.active_today = true;
    return;
  }
  if (!s.last_roaming && !now_roaming) {
    s.last_roaming = false;
    return;
  }
  st.effects.push_back(effect::Status{now_roaming, reason});
  s.last_roaming = now_roaming;
  if (now_roaming) {
    s.just_out = true;
    s.round_pending = true;
    // Dropping the old deadline lets the next one be drawn from the short range used after coming
    // out.
    s.next_stroll_at.reset();
    s.active_today = true;
  }
}

void expire_deadlines(Step& st) {
  State& s = st.s;
  if (st.reached(s.call_linger_until)) s.call_linger_until.reset();
  // Either clock can end a snooze: if the system time is set past the deadline, the pet returns
  // even though the Instant has not been reached.
  if (st.reached(s.snooze_until) || !deadline_ahead(s.snooze_until_ms, st.clock.unix_ms)) s.snooze_until.reset();
  if (st.reached(s.agent_until)) clear_agent_window(s);
  if (st.reached(s.click_cooldown_until)) s.click_cooldown_until.reset();
}

// The first match wins, so a locked screen during a call reads as Locked, and a snooze shows only
// when nothing else hides the pet. A pet that is not roaming has no hide reason.
std::optional<Hidden> hidden_reason(const Step& st) {
  const State& s = st.s;
  if (!roaming(s)) return std::nullopt;
  if (s.locked) return Hidden::Locked;
  if (s.mirror) return Hidden::Mirror;
  if (s.display) return Hidden::Display;
  if (s.fullscreen) return Hidden::Fullscreen;
  if (s.call || st.ahead(s.call_linger_until)) return Hidden::Call;
  if (st.ahead(s.snooze_until) && deadline_ahead(s.snooze_until_ms, st.clock.unix_ms)) return Hidden::Tray;
  return std::nullopt;
}

void update_hidden(Step& st) {
  State& s = st.s;
  std::optional<Hidden> hidden = hidden_reason(st);
  // Counts entries into automatic hiding from shown or snoozed; moving from Locked to Call is
  // still the same hide.
  bool was_shown_or_snoozed = !s.hidden || *s.hidden == Hidden::Tray;
  if (hidden && *hidden != Hidden::Tray && was_shown_or_snoozed) s.daily.hides_auto += 1;
  if (hidden) clear_agent_window(s);
  s.hidden = hidden;
}

bool asleep(const State& s, const Clock& clock) {
  // Reads the stored idle time, so behaviour must refresh idle_s before asking.
  return s.low_battery || s.idle_s >= sleep_threshold_s(clock.hour);
}

// The user came back to the flagged application: the flag comes down with a cheer.
void clear_flag_on_return(Step& st, bool quiet) {
  State& s = st.s;
  if (!s.flag_since || quiet || st.now() - *s.flag_since < FLAG_CLEAR_AFTER || s.front_app != s.flag_app) return;
  if (!(st.env.idle.seconds_since_input() < FLAG_CLEAR_IDLE_S)) return;
  lower_flag(st);
  // Posing directly avoids the 600 s gap that cheer applies, while noting the time makes this
  // cheer count against later ones.
  s.last_cheer_at = st.now();
  pose(s, Pose::Cheer, st.now(), CHEER_LENGTH, false);
}

void advance_act(Step& st) {
  State& s = st.s;
  if (const auto* walk = std::get_if<act::Walk>(&s.act)) {
    // The perimeter is present here because gate lets behaviour run only for a visible pet, which
    // has to be roaming.
    Instant end = walk->walk.start + place::walk_ticks(walk->walk, *s.perimeter) * place::TICK;
    if (st.now() >= end) stop_walk(s, st.now(), std::nullopt);
  } else if (const auto* posing = std::get_if<act::Posing>(&s.act)) {
    if (st.now() >= posing->ends_at) s.act = act::Idle{};
  } else if (const auto* intro = std::get_if<act::Intro>(&s.act)) {
    if (st.now() >= intro->next_at) intro_next_step(s, st.now());
  }
}

// Settles the current act first, then fills an idle pet's time: a pending cheer comes before a due
// stroll, and that before an extra stroll for an awaited agent. The last part makes sure an idle,
// waking pet has a next stroll planned.
void behaviour(Step& st) {
  State& s = st.s;
  s.idle_s = st.env.idle.seconds_since_input();
  bool quiet = st.ahead(s.quiet_until);
  clear_flag_on_return(st, quiet);
  if (s.intro_pending && !quiet && !s.held) {
    s.intro_pending = false;
    // Recorded as the greeting starts, so one that is cut short is not played again.
    st.effects.push_back(effect::IntroDone{});
    start_intro(s, st.now());
  } else {
    advance_act(st);
  }
  bool sleeping = asleep(s, st.clock);
  bool flag_up = s.flag_since.has_value();
  // Discards the deadline so that waking up or a lowered flag begins a fresh interval instead of
  // releasing an overdue stroll.
  if (sleeping || flag_up) s.next_stroll_at.reset();
  if (std::holds_alternative<act::Idle>(s.act) && !quiet && !flag_up) {
    if (s.cheer_pending) {
      // Used up even when cheer declines because of its gap. The click cooldown and a drag hold
      // back strolls, not this.
      s.cheer_pending = false;
      cheer(s, st.now());
    } else if (!st.ahead(s.click_cooldown_until) && !s.held) {
      if (st.reached(s.next_stroll_at)) {
        stroll_due(s, st.now());
      } else if (agent_wait_due(s, st.clock, st.env.idle)) {
        plan_stroll(s, st.now());
      }
    }
  }
  // Looks at the act and the deadline afresh, as the code above may have started something. This
  // also runs in the quiet period, so the interval is already counting then.
  if (!sleeping && !s.held && std::holds_alternative<act::Idle>(s.act) && !s.flag_since && !s.next_stroll_at) {
    schedule_next_stroll(s, st.now());
  }
}

void gate(Step& st) {
  State& s = st.s;
  if (visible_eligible(s, st.clock)) {
    // During a recording a visible pet's act and stroll deadline are left untouched until a later
    // step.
    if (!s.recording) behaviour(st);
    return;
  }
  // Stopping a walk keeps the place it had reached; a pose or a greeting step without a walk is
  // simply dropped.
  if (current_walk(s)) {
    stop_walk(s, st.now(), std::nullopt);
  } else if (!std::holds_alternative<act::Idle>(s.act)) {
    s.act = act::Idle{};
  }
  s.next_stroll_at.reset();
  s.click_cooldown_until.reset();
}

// Runs after each input, even a bare tick. Hiding is settled before gate, which decides on
// visibility, and the last-tick fields are written at the end for the next step's account.
void tail(Step& st) {
  State& s = st.s;
  update_roaming(st);
  expire_deadlines(st);
  update_hidden(st);
  gate(st);
  s.last_tick_at = st.now();
  s.last_tick_cpu_ms = st.clock.cpu_ms;
  s.shown_at_last_tick = visible_eligible(s, st.clock) && !s.recording;
}

telemetry::PetRoamReason roam_reason(Off off) {
  switch (off) {
    case Off::Kill: return telemetry::PetRoamReason::Kill;
    case Off::Mdm: return telemetry::PetRoamReason::Mdm;
    case Off::NoRoom: return telemetry::PetRoamReason::NoRoom;
    default: return telemetry::PetRoamReason::User;
  }
}

// One overload per effect kind.
struct Run {
  State& s;
  Env& env;
  void operator()(const effect::Status& e) {
    // The reported value belongs to the saved record, so a restart in the same state sends no
    // second event once that record was written.
    if (s.saved.reported == e.roaming) return;
    s.saved.reported = e.roaming;
    save(s);
    env.telemetry.event(telemetry::PetRoam{e.roaming ? telemetry::PetRoamState::On : telemetry::PetRoamState::Off,
                                           roam_reason(e.reason)});
  }
  void operator()(const effect::Daily& e) {
    const DailyStats& d = e.stats;
    // Stamped with the day it sums up, because it goes out in the first step of a later day.
    env.telemetry.event_at(day_stamp(d.day),
                           telemetry::PetDaily{telemetry::count_bucket(d.petted), telemetry::count_bucket(d.hides_auto),
                                               telemetry::count_bucket(d.hides_manual), d.hook_seen,
                                               telemetry::cpu_bucket(d.cpu_ms, d.out_ms)});
  }
  void operator()(const effect::IntroDone&) {
    s.saved.intro_done = true;
    save(s);
  }
  void operator()(const effect::FlagShown& e) {
    env.flag_up.store(e.flag.has_value());
    s.tray_due = true;
  }
};

}  // namespace

std::string day_stamp(std::uint32_t day) {
  // Splits the digits: 20250307 gives 2025, then 202503 % 100 = 3, then 7, hence 2025-03-07.
  return fmt::format("{:04}-{:02}-{:02}T00:00:00Z", day / 10000, day / 100 % 100, day % 100);
}

void brain_tick(State& state, Env& env, Input input) {
  Step st{state, env, env.clock.sample(), {}};
  account(st);
  roll_day(st);
  std::visit(Apply{st}, input);
  tail(st);
  Run run{state, env};
  for (const Effect& e : st.effects) std::visit(run, e);
}

}  // namespace roam::brain
