/*
 * Derives the pet's picture from the brain's state, the clock and the time since the user's last
 * input, without changing the state. The running act picks the pose first, and only an idle pet
 * reaches the flag, sleep, wait and sit choices. Position within a walk is worked out afresh from
 * its start time, so views may be taken at any rate.
 */
#include "roam/brain/view.hpp"

#include <algorithm>

#include "platform/idle_time.hpp"
#include "roam/brain/moves.hpp"

namespace roam::brain {

namespace {

Pose idle_pose(const State& state, const Clock& clock, const platform::IdleTime& idle) {
  // The order is the precedence: a raised flag shows even on low battery or after long idleness.
  if (state.flag_since) return Pose::Flag;
  if (state.low_battery || idle.seconds_since_input() >= sleep_threshold_s(clock.hour)) return Pose::Sleep;
  if (state.agent_app && state.agent_until && clock.now < *state.agent_until) return Pose::Wait;
  return Pose::Sit;
}

Pose pose_of(const State& state, const Clock& clock, const platform::IdleTime& idle) {
  if (const auto* intro = std::get_if<act::Intro>(&state.act)) return intro_pose(intro->step);
  if (std::holds_alternative<act::Walk>(state.act)) return Pose::Walk;
  if (const auto* posing = std::get_if<act::Posing>(&state.act)) return posing->pose;
  return idle_pose(state, clock, idle);
}

}  // namespace

View view(const State& state, const Clock& clock, const platform::IdleTime& idle) {
  View v;
  v.pose = pose_of(state, clock, idle);
  const Walk* walk = current_walk(state);
  if (walk) {
    v.walk_start = walk->start;
    v.walk = *walk;
    if (state.perimeter) {
      std::vector<Leg> all = place::legs(*walk, *state.perimeter);
      // Capped at the walk's length, so a late view stays on its end: 70 ticks into a 50-tick walk
      // reads tick 50.
      std::uint32_t tick = std::min(place::walk_ticks(all), place::ticks_since(*walk, clock.now));
      v.leg = place::leg_at(all, tick);
    }
  }
  v.pos = state.pos;
  v.edge = state.edge;
  v.seq = state.seq;
  v.shown = visible_eligible(state, clock);
  v.flip = state.flip;
  v.calm = state.reduce_motion;
  if (const auto* posing = std::get_if<act::Posing>(&state.act)) v.heart = posing->heart;
  v.intro = std::holds_alternative<act::Intro>(state.act);
  v.bubble = !walk && !state.recording && state.click_cooldown_until && clock.now < *state.click_cooldown_until;
  if (state.flag_since) v.flag = state.flag;
  return v;
}

}  // namespace roam::brain
