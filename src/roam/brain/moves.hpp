#pragma once
// The brain's timing and movement: timed poses, stopping a walk where it has got to,
// due strolls and fidgets, planning a walk in each mode, the extra strolls while the
// user waits on a coding agent, cheers, the six-step greeting and a new perimeter.
// Everything runs on the pet thread inside one brain step.
#include <cstdint>
#include <optional>
#include <utility>

#include "roam/brain/duration.hpp"
#include "roam/brain/state.hpp"

namespace platform {
class IdleTime;
}

namespace roam::brain {

struct ModeTable {
  Range interval;  // between strolls, divided by the energy
  Range walk;      // one walk's duration, multiplied by √energy
  double round_chance = 0;  // a bottom-wall stroll becomes a round excursion (calm, office)
  Seconds agent_cooldown;   // extra strolls while an agent is awaited: at most one per this
};
const ModeTable& mode_table(Mode mode);

inline constexpr Seconds CHEER_GAP{600};
inline constexpr std::chrono::milliseconds CHEER_LENGTH{1500};
inline constexpr Range FIRST_STROLL{Seconds{5}, Seconds{15}};

// off absent and a perimeter present.
bool roaming(const State& state);
// Roaming, no environment hide, no call or call linger, not snoozed.
bool visible_eligible(const State& state, const Clock& clock);
// The walk under way: a stroll, or the greeting's current walk.
const Walk* current_walk(const State& state);

// Starts a timed pose; ends any walk or greeting first.
void pose(State& state, Pose what, Instant now, Duration duration, bool heart);
// Ends any walk where it has got to (at most the cap's ticks when the cap names this
// walk); the pet is Idle afterwards either way.
using WalkCap = std::pair<Instant, std::uint32_t>;
void stop_walk(State& state, Instant now, std::optional<WalkCap> cap);
// The next-stroll deadline has passed: a stroll or a fidget.
void stroll_due(State& state, Instant now);
// Plans and starts one walk; false (and no walk) when it would be under 3 steps.
bool plan_stroll(State& state, Instant now);
// An extra stroll is due while the user waits on a coding agent.
bool agent_wait_due(const State& state, const Clock& clock, const platform::IdleTime& idle);
// Cheers unless the pet cheered in the last 600 s.
void cheer(State& state, Instant now);
// Sets next_stroll_at: 5-15 s after coming out, else the mode's interval ÷ energy.
void schedule_next_stroll(State& state, Instant now);

// The longer of the walk's full duration (turns included) and the table duration.
Duration intro_step_length(const std::optional<Walk>& walk, const place::Perimeter& perimeter, Duration table);
// The greeting's table: the pose and duration of step k (0-5).
Pose intro_pose(std::uint64_t step);
Duration intro_duration(std::uint64_t step);
// Starts the greeting (step 0).
void start_intro(State& state, Instant now);
// The greeting's next step is due: finish the current step's walk and start the next.
void intro_next_step(State& state, Instant now);

// The first leg start of the walk under way strictly after `now`, for the pet thread's
// wake-up.
std::optional<Instant> next_leg_start(const State& state, Instant now);

// A new layout's perimeter (absent: no room). Keeps the position when the size is
// unchanged; otherwise stops a walk on the old perimeter and remaps, or places a first
// pet in the middle of the bottom wall.
void set_perimeter(State& state, std::optional<place::Perimeter> perimeter, Instant now);

}  // namespace roam::brain
