#pragma once
// The brain step: applies one input to the pet's state, then recomputes whether the pet
// may roam and why it is hidden, advances timed activities, plans the next stroll, and
// runs the side effects the step produced (telemetry, saves, the tray's flag). Pet thread
// only.
#include <cstdint>
#include <string>

#include "roam/brain/clock.hpp"
#include "roam/brain/state.hpp"
#include "roam/brain/types.hpp"

namespace roam::brain {

void brain_tick(State& state, Env& env, Input input);

// "YYYY-MM-DDT00:00:00Z" of a yyyymmdd day: the stamp of that day's summary.
std::string day_stamp(std::uint32_t day);

}  // namespace roam::brain
