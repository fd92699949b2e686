#pragma once
// The pet's whole state: one object the pet thread creates at start and owns; only that
// thread reads or changes it. Three groups: the persisted record, the brain's fields and
// the loop's own fields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "roam/brain/clock.hpp"
#include "roam/brain/types.hpp"
#include "roam/place/perimeter.hpp"
#include "roam/saved/saved_state.hpp"

namespace roam {

struct State {
  SavedState saved;

  // The brain's fields.
  std::optional<std::int64_t> level;  // the brain's copy of the garden level
  std::string front_app;              // bundle id of the frontmost application
  std::string flag_app;               // bundle id the raised flag belongs to
  // The agent window: the application last pasted into and until when it is awaited.
  std::optional<std::string> agent_app;
  std::optional<brain::Instant> agent_until;
  std::optional<brain::Instant> last_paste_at;
  std::optional<std::string> last_paste_app;
  std::optional<brain::Instant> call_linger_until;
  std::optional<brain::Instant> last_flag_at;
  std::optional<brain::Instant> last_stroll_end;
  std::optional<brain::Instant> next_stroll_at;
  // The walk progress the window reported: the start of the walk it drew and the tick it
  // reached. Used once, when a recording starts.
  std::optional<std::pair<brain::Instant, std::uint32_t>> walk_cap;
  std::optional<brain::Instant> last_cheer_at;
  std::optional<brain::Instant> quiet_until;
  std::optional<brain::Instant> click_cooldown_until;
  std::optional<brain::Instant> last_tick_at;
  std::uint64_t last_tick_cpu_ms = 0;
  bool shown_at_last_tick = false;
  std::uint64_t snooze_until_ms = 0;
  std::optional<brain::Instant> snooze_until;
  brain::Flag flag = brain::Flag::Done;
  std::optional<brain::Instant> flag_since;  // absent: no flag is raised
  brain::Act act = brain::act::Idle{};
  brain::DailyStats daily;
  double idle_s = 0;
  double energy = 1;  // pace factor of the character, 0.5-1.6
  std::optional<place::Perimeter> perimeter;  // absent: no room
  std::uint32_t pos = 0;
  std::int32_t last_dir = 1;
  std::uint32_t seq = 0;        // started walks, poses and greeting steps
  std::uint32_t cheer_day = 0;  // yyyymmdd of the last first-paste-of-the-day cheer
  bool held = false;            // the user is dragging the pet
  bool intro_pending = true;
  bool recording = false;
  bool call = false;
  bool fullscreen = false;
  bool mirror = false;
  bool display = false;
  bool locked = false;
  bool low_battery = false;
  bool reduce_motion = false;
  bool flip = false;
  bool just_out = true;
  bool round_pending = true;
  bool cheer_pending = false;
  bool pasted = false;
  bool done_seen = false;
  bool active_today = false;
  std::optional<bool> last_roaming;  // absent: unknown
  brain::Mode mode = brain::Mode::Office;
  place::Edge edge = place::Edge::Bottom;
  std::optional<brain::Hidden> hidden;
  std::optional<brain::Off> off = brain::Off::User;

  // The loop's fields the brain uses.
  std::uint64_t rng = 0;  // xorshift64 state; never 0
  std::optional<std::filesystem::path> state_path;  // pet_roam.json; absent: not saved
  bool tray_due = false;                            // refresh the tray on the next pass
};

// A state as the pet thread builds it at start from the loaded record: the saved level,
// the greeting still to run unless it ran, and the snooze deadline when it lies 1 ms to
// 25 h ahead of `clock`.
State new_state(SavedState saved, const Clock& clock, std::uint64_t seed);

}  // namespace roam
