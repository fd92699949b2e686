#pragma once
// The brain's picture of the pet at one instant, from which the pet thread composes its
// render frames.
#include <cstdint>
#include <optional>

#include "roam/brain/clock.hpp"
#include "roam/brain/state.hpp"

namespace platform {
class IdleTime;
}

namespace roam::brain {

struct View {
  std::optional<Instant> walk_start;  // present while a walk or a greeting walk runs
  std::optional<Walk> walk;
  std::optional<Leg> leg;  // the current leg of that walk
  std::uint32_t pos = 0;
  place::Edge edge = place::Edge::Bottom;
  std::uint32_t seq = 0;
  bool shown = false;  // visible-eligible (a recording is not part of it)
  bool flip = false;
  bool calm = false;   // Reduce Motion
  bool heart = false;  // of a running pose
  bool intro = false;  // the greeting runs
  bool bubble = false; // the action bubble is open: the 12 s after a click or activity
  std::optional<Flag> flag;
  Pose pose = Pose::Sit;
  bool operator==(const View&) const = default;
};

View view(const State& state, const Clock& clock, const platform::IdleTime& idle);

}  // namespace roam::brain
