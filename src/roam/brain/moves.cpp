/*
 * Chooses what the pet does next and stores it as an act on one shared State. A due stroll becomes
 * either a fidget or a planned walk, and a walk is kept as start instant, direction and step
 * count, its progress computed from elapsed ticks. pos and edge therefore stay at the walk's
 * starting point until it is settled, so code that replaces a walk has to settle it first. Choices
 * draw from state.rng in turn, so adding or reordering a draw changes the rest of a seeded run.
 */
#include "roam/brain/moves.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/idle_time.hpp"
#include "roam/place/legs.hpp"

namespace roam::brain {

namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr double FIDGET_S = 3;
constexpr std::uint32_t FEWEST_WALK_STEPS = 3;
constexpr double LAP_REVERSE_AT = 0.8;
constexpr Seconds AGENT_IDLE_FROM{30};
constexpr std::uint32_t INTRO_STEPS = 5000 / 167;
constexpr std::uint64_t INTRO_LAST_STEP = 5;

Duration seconds(double s) { return std::chrono::duration_cast<Duration>(Seconds{s}); }

void fidget(State& state, Instant now) { pose(state, Pose::Fidget, now, seconds(FIDGET_S), false); }

double fidget_chance(double energy) { return std::clamp(1 - 0.75 * energy, 0.05, 0.75); }

// Walk ticks a walk lasts, at most u32.
std::uint32_t cap_of(Duration walk) {
  // Ten seconds are 59.88 ticks and give 59. The clamp comes before the cast because a double
  // outside the integer's range has no defined conversion.
  double ticks = std::trunc(Seconds{walk}.count() / 0.167);
  return static_cast<std::uint32_t>(std::clamp(ticks, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

enum class WalkKind { Return, Lap, Bottom, Round };

struct Plan {
  std::int32_t dir = 1;
  std::uint32_t steps = 0;
};

bool lively(Mode mode) { return mode == Mode::Home || mode == Mode::Wild; }

// The order matters: a pending round wins over the rest, and a position past the bottom is sent
// back before bottom_stroll could see it. Only the last case takes a draw.
WalkKind choose_kind(State& state, std::uint32_t d, bool round) {
  const place::Perimeter& p = *state.perimeter;
  if (round) return WalkKind::Round;
  if (lively(state.mode)) return WalkKind::Lap;
  if (d > p.across) return WalkKind::Return;
  double u2 = draw(state.rng);
  return u2 < mode_table(state.mode).round_chance ? WalkKind::Round : WalkKind::Bottom;
}

// Needs d > across, else the first subtraction wraps. Heads for the nearer bottom corner, then
// along the whole bottom: across 100, per 300 and d 280 give back 180 and ahead 20, so 120 steps
// forward unless cap is lower.
Plan return_walk(const place::Perimeter& p, std::uint32_t d, std::uint32_t cap) {
  std::uint32_t back = d - p.across;
  std::uint32_t ahead = p.per() - d;
  std::uint32_t steps = std::min({std::min(back, ahead) + p.across, cap, p.per()});
  return {ahead < back ? 1 : -1, steps};
}

Plan lap(State& state, std::uint32_t cap) {
  double u3 = draw(state.rng);
  std::int32_t dir = u3 >= LAP_REVERSE_AT ? -state.last_dir : state.last_dir;
  return {dir, std::min(cap, state.perimeter->per())};
}

Plan bottom_stroll(State& state, std::uint32_t d, std::uint32_t cap) {
  const place::Perimeter& p = *state.perimeter;
  std::uint32_t room_right = p.across > d ? p.across - d : 0;
  std::uint32_t room_left = std::min(d, p.across);
  double u3 = draw(state.rng);
  bool right = u3 >= 0.5;
  // Too close to a corner, the drawn side is swapped: with across 100 and d 99 only 1 step is left
  // to the right, so it goes left.
  if ((right ? room_right : room_left) < FEWEST_WALK_STEPS) right = !right;
  return {right ? 1 : -1, std::min({right ? room_right : room_left, cap, p.per()})};
}

Plan round_excursion(State& state, std::uint32_t d) {
  const place::Perimeter& p = *state.perimeter;
  std::uint32_t ahead = place::wall_of(p, d) == state.edge ? place::distance_ahead(p, d) : 0;
  // At a corner the wall behind may differ from the one d lies on, so the step before d is asked;
  // wrap handles d = 0.
  std::uint32_t before = place::wrap(p, static_cast<std::int64_t>(d) - 1);
  std::uint32_t back = place::wall_of(p, before) == state.edge ? place::distance_back(p, d) : 0;
  std::int32_t dir = 1;
  if (ahead > back) {
    dir = -1;
  } else if (ahead == back) {
    dir = draw(state.rng) >= 0.5 ? 1 : -1;
  }
  double u5 = draw(state.rng);
  // At least 8 steps go past the corner, more on a larger perimeter: across 300 and up 200 give
  // beyond 58, and a draw of 0.5 makes extra 37.
  double beyond = std::max(std::floor(std::min(p.across, p.up) / 3.0) - 8, 0.0);
  auto extra = static_cast<std::uint32_t>(8 + std::floor(u5 * beyond));
  return {dir, std::min(std::min(ahead, back) + extra, p.per())};
}

void settle_walk(State& state, const Walk& walk, std::uint32_t ticks) {
  place::Standing at = place::settle(walk, *state.perimeter, ticks);
  state.pos = at.pos;
  state.edge = at.edge;
}

}  // namespace

// Rows are indexed by the enum value, so they must follow the order of Mode's enumerators.
const ModeTable& mode_table(Mode mode) {
  static const std::array<ModeTable, 4> TABLES{
      ModeTable{{Seconds{180}, Seconds{360}}, {Seconds{6}, Seconds{15}}, 0.25, Seconds{120}},
      ModeTable{{Seconds{40}, Seconds{90}}, {Seconds{5}, Seconds{14}}, 0.35, Seconds{60}},
      ModeTable{{Seconds{25}, Seconds{70}}, {Seconds{10}, Seconds{28}}, 0, Seconds{30}},
      ModeTable{{Seconds{15}, Seconds{40}}, {Seconds{6}, Seconds{18}}, 0, Seconds{20}},
  };
  return TABLES[static_cast<std::size_t>(mode)];
}

bool roaming(const State& state) { return !state.off && state.perimeter.has_value(); }

bool visible_eligible(const State& state, const Clock& clock) {
  if (!roaming(state)) return false;
  if (state.locked || state.mirror || state.display || state.fullscreen || state.call) return false;
  if (state.call_linger_until && clock.now < *state.call_linger_until) return false;
  // Both the monotonic deadline and the wall-clock check must still hold, so the snooze ends as
  // soon as either one lapses.
  bool snoozed = state.snooze_until && clock.now < *state.snooze_until &&
                 deadline_ahead(state.snooze_until_ms, clock.unix_ms);
  return !snoozed;
}

// The pointer looks into state.act and dangles once act is assigned; an intro step without a walk
// gives null.
const Walk* current_walk(const State& state) {
  if (const auto* w = std::get_if<act::Walk>(&state.act)) return &w->walk;
  if (const auto* i = std::get_if<act::Intro>(&state.act)) return i->walk ? &*i->walk : nullptr;
  return nullptr;
}

void pose(State& state, Pose what, Instant now, Duration duration, bool heart) {
  if (std::holds_alternative<act::Walk>(state.act) || std::holds_alternative<act::Intro>(state.act)) {
    stop_walk(state, now, std::nullopt);
  }
  Instant ends = now + duration;
  if (state.next_stroll_at && *state.next_stroll_at < ends) state.next_stroll_at = ends;
  state.seq += 1;
  state.act = act::Posing{ends, heart, what};
}

void stop_walk(State& state, Instant now, std::optional<WalkCap> cap) {
  const Walk* walk = current_walk(state);
  if (walk && state.perimeter) {
    std::uint32_t ticks = std::min(place::ticks_since(*walk, now), place::walk_ticks(*walk, *state.perimeter));
    // The cap counts only for the walk it names by start instant; one that belongs to another walk
    // is ignored.
    if (cap && cap->first == walk->start) ticks = std::min(ticks, cap->second);
    Walk copy = *walk;
    settle_walk(state, copy, ticks);
  }
  state.act = act::Idle{};
  state.last_stroll_end = now;
}

void stroll_due(State& state, Instant now) {
  bool was_just_out = state.just_out;
  state.just_out = false;
  state.next_stroll_at.reset();
  if (state.reduce_motion) return fidget(state, now);
  bool walked = false;
  if (was_just_out) {
    // With just_out set the fidget draw is skipped, so a fidget comes only if no walk can be
    // planned.
    walked = plan_stroll(state, now);
  } else if (draw(state.rng) >= fidget_chance(state.energy)) {
    walked = plan_stroll(state, now);
  }
  if (!walked) fidget(state, now);
}

bool plan_stroll(State& state, Instant now) {
  if (!state.perimeter) return false;
  const place::Perimeter& p = *state.perimeter;
  std::uint32_t d = state.pos % p.per();
  // Energy scales walks by its square root, while schedule_next_stroll stretches the wait by its
  // inverse: at 0.25 walks halve and waits grow fourfold.
  Range walk_range = scale_range(mode_table(state.mode).walk, std::sqrt(state.energy));
  std::uint32_t cap = cap_of(duration_between(walk_range, draw(state.rng)));
  bool round = state.round_pending;
  state.round_pending = false;

  Plan plan;
  switch (choose_kind(state, d, round)) {
    case WalkKind::Return:
      plan = return_walk(p, d, cap);
      break;
    case WalkKind::Lap:
      plan = lap(state, cap);
      break;
    case WalkKind::Bottom:
      plan = bottom_stroll(state, d, cap);
      break;
    case WalkKind::Round:
      plan = round_excursion(state, d);
      break;
  }
  // A refused plan still stamps last_stroll_end, which restarts the cooldown in agent_wait_due,
  // and has already used up round_pending.
  if (plan.steps < FEWEST_WALK_STEPS) {
    state.last_stroll_end = now;
    return false;
  }
  state.next_stroll_at.reset();
  state.seq += 1;
  state.last_dir = plan.dir;
  state.flip = plan.dir < 0;
  state.act = act::Walk{Walk{now, state.pos, plan.dir, plan.steps, state.edge}};
  return true;
}

bool agent_wait_due(const State& state, const Clock& clock, const platform::IdleTime& idle) {
  if (state.reduce_motion || state.low_battery) return false;
  if (state.last_stroll_end &&
      clock.now < *state.last_stroll_end + std::chrono::duration_cast<Duration>(mode_table(state.mode).agent_cooldown)) {
    return false;
  }
  if (!state.agent_app || !state.agent_until || clock.now >= *state.agent_until) return false;
  if (state.front_app == *state.agent_app) return false;
  double idle_s = idle.seconds_since_input();
  // Idle time must lie between 30 s and the sleep threshold, which is 300 s for hours 6 to 21 and
  // 60 s otherwise.
  return idle_s >= AGENT_IDLE_FROM.count() && idle_s < sleep_threshold_s(clock.hour);
}

void cheer(State& state, Instant now) {
  if (state.last_cheer_at && now - *state.last_cheer_at < CHEER_GAP) return;
  state.last_cheer_at = now;
  pose(state, Pose::Cheer, now, CHEER_LENGTH, false);
}

void schedule_next_stroll(State& state, Instant now) {
  Range range = state.just_out ? FIRST_STROLL : scale_range(mode_table(state.mode).interval, 1 / state.energy);
  state.next_stroll_at = now + duration_between(range, draw(state.rng));
}

Duration intro_step_length(const std::optional<Walk>& walk, const place::Perimeter& perimeter, Duration table) {
  if (!walk) return table;
  // A walk that needs more ticks than the table allows lengthens its step, so it is not cut off.
  return std::max<Duration>(place::walk_ticks(*walk, perimeter) * place::TICK, table);
}

Pose intro_pose(std::uint64_t step) {
  static constexpr std::array<Pose, 6> POSES{Pose::Wake, Pose::Walk, Pose::Walk, Pose::Hello, Pose::Rarest, Pose::Sit};
  return POSES[std::min<std::uint64_t>(step, INTRO_LAST_STEP)];
}

Duration intro_duration(std::uint64_t step) {
  static constexpr std::array<milliseconds, 6> LENGTHS{1500ms, 5000ms, 5000ms, 2500ms, 3000ms, 3000ms};
  return LENGTHS[std::min<std::uint64_t>(step, INTRO_LAST_STEP)];
}

void start_intro(State& state, Instant now) {
  state.seq += 1;
  state.act = act::Intro{std::nullopt, 0, now + intro_duration(0)};
}

void intro_next_step(State& state, Instant now) {
  auto* intro = std::get_if<act::Intro>(&state.act);
  if (!intro) return;
  // Settled at full length whatever now is, so a late call ends at the same spot. This must
  // precede the new walk, which starts from state.pos.
  if (intro->walk && state.perimeter) {
    Walk done = *intro->walk;
    settle_walk(state, done, place::walk_ticks(done, *state.perimeter));
  }
  std::uint64_t k = intro->step + 1;
  if (k > INTRO_LAST_STEP) {
    state.act = act::Idle{};
    return;
  }
  state.seq += 1;
  std::optional<Walk> walk;
  if ((k == 1 || k == 2) && !state.reduce_motion && state.perimeter) {
    walk = Walk{now, state.pos, k == 1 ? 1 : -1, INTRO_STEPS, state.edge};
    state.flip = k == 2;
  }
  Duration length = state.perimeter ? intro_step_length(walk, *state.perimeter, intro_duration(k)) : intro_duration(k);
  state.act = act::Intro{walk, k, now + length};
}

std::optional<Instant> next_leg_start(const State& state, Instant now) {
  const Walk* walk = current_walk(state);
  if (!walk || !state.perimeter) return std::nullopt;
  // Relies on the legs coming in time order. The comparison is strict, so a call made exactly at a
  // leg's start gets the next one.
  for (const place::Leg& leg : place::legs(*walk, *state.perimeter)) {
    Instant at = walk->start + leg.t * place::TICK;
    if (at > now) return at;
  }
  return std::nullopt;
}

void set_perimeter(State& state, std::optional<place::Perimeter> perimeter, Instant now) {
  if (state.perimeter == perimeter) return;
  // The walk is settled against the old perimeter, before remap reads pos and before the new
  // perimeter is stored.
  if (current_walk(state)) stop_walk(state, now, std::nullopt);
  if (perimeter) {
    if (!state.perimeter) {
      // With nothing to remap from, the pet starts mid-bottom: across 100 gives 50.
      state.pos = perimeter->across / 2;
      state.edge = place::Edge::Bottom;
    } else {
      state.pos = place::remap(*state.perimeter, *perimeter, state.pos, state.edge);
    }
  }
  state.perimeter = perimeter;
}

}  // namespace roam::brain
