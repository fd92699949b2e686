#pragma once
// The brain's value types: its enumerations, what the pet is doing, the day's counters,
// the inputs it takes and the effects a step collects.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/pet_pose.hpp"
#include "roam/place/legs.hpp"
#include "settings/enums.hpp"
#include "utils/clock.hpp"

namespace roam::brain {

using Instant = utils::Clock::Instant;
using Duration = utils::Clock::Duration;
using place::Leg;
using place::Walk;

// The roaming mode is the settings' own enumeration: calm, office, home, wild.
using Mode = settings::PetRoamMode;

enum class Flag : std::uint8_t { Done, NeedsYou };
// Why the pet may not roam.
enum class Off : std::uint8_t { User, Kill, Mdm, NoRoom, Unsupported, Crash };
// Why a roaming pet is hidden.
enum class Hidden : std::uint8_t { Locked, Mirror, Display, Fullscreen, Call, Tray };
// The poses are the render event's own list, so the two cannot drift apart.
using Pose = bridge::PetPose;
using bridge::wire_name;

std::string_view wire_name(Flag flag);      // "done", "needs_you"
std::string_view wire_name(Off off);        // "user", "kill", "mdm", "no_room", "unsupported", "crash"
std::string_view wire_name(Hidden hidden);  // "locked", …, "tray"

// What the pet is doing.
namespace act {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Walk {
  place::Walk walk;
  bool operator==(const Walk&) const = default;
};
struct Posing {
  Instant ends_at;
  bool heart = false;
  Pose pose = Pose::Sit;
  bool operator==(const Posing&) const = default;
};
// The first-appearance greeting, steps 0-5.
struct Intro {
  std::optional<place::Walk> walk;  // the current step's walk
  std::uint64_t step = 0;
  Instant next_at;  // when the next step begins
  bool operator==(const Intro&) const = default;
};
}  // namespace act
using Act = std::variant<act::Idle, act::Walk, act::Posing, act::Intro>;

// One local day's counters.
struct DailyStats {
  std::uint64_t cpu_ms = 0;  // process CPU time while the pet was shown
  std::uint64_t out_ms = 0;  // wall time the pet was shown
  std::uint32_t day = 0;     // yyyymmdd; 0 before the first step
  std::uint32_t petted = 0;
  std::uint32_t hides_auto = 0;
  std::uint32_t hides_manual = 0;
  bool hook_seen = false;
  bool operator==(const DailyStats&) const = default;
};

// The inputs, in kind order (the variant index is the kind number senders use).
namespace input {
struct Recording {
  bool on = false;
};
struct Pasted {
  bool coding = false;
  std::optional<std::string> app;  // bundle id of the destination; absent: none
};
struct DictationDone {};
struct AppActivated {
  std::string bundle_id;
};
struct CallActive {
  bool on = false;
};
struct Fullscreen {
  bool on = false;
};
struct Displays {
  bool mirror = false;
  bool display = false;  // a connected external display is not allowed
};
struct Locked {
  bool on = false;
};
struct LowBattery {
  bool on = false;
};
struct ReduceMotion {
  bool on = false;
};
struct Flag {
  brain::Flag kind = brain::Flag::Done;
};
struct Click {};
// 0 petting, 1 feed, 2 highfive, 3 dance.
struct Activity {
  std::uint8_t kind = 0;
};
struct Snooze {
  std::optional<std::uint64_t> until_ms;  // Unix ms; absent ends the snooze
};
struct Rare {};
struct Level {
  std::int64_t level = 0;
};
struct Tick {};
}  // namespace input
using Input = std::variant<input::Recording, input::Pasted, input::DictationDone, input::AppActivated,
                           input::CallActive, input::Fullscreen, input::Displays, input::Locked, input::LowBattery,
                           input::ReduceMotion, input::Flag, input::Click, input::Activity, input::Snooze,
                           input::Rare, input::Level, input::Tick>;

// Side effects a step collects and runs at its end, in order.
namespace effect {
struct Status {
  bool roaming = false;
  Off reason = Off::User;  // user while roaming; no_room without a perimeter
  bool operator==(const Status&) const = default;
};
struct Daily {
  DailyStats stats;  // the finished day
  bool operator==(const Daily&) const = default;
};
struct IntroDone {
  bool operator==(const IntroDone&) const = default;
};
struct FlagShown {
  std::optional<Flag> flag;  // absent: the flag was lowered
  bool operator==(const FlagShown&) const = default;
};
}  // namespace effect
using Effect = std::variant<effect::Status, effect::Daily, effect::IntroDone, effect::FlagShown>;

}  // namespace roam::brain
