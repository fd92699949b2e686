#pragma once
// Whether the laptop lid is shut. Machines without a lid read as open.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/subscription.hpp"

namespace platform {

enum class LidState : std::uint8_t { Open, Closed, Unknown };

// Any thread; every call reads the state afresh.
class Lid {
 public:
  virtual ~Lid() = default;
  virtual LidState state() const = 0;
  // Calls `changed` (on any thread; it must only post) whenever the lid opens or shuts,
  // while the subscription lives. Nothing: the platform cannot tell, and whoever follows
  // the lid reads it again when something else wakes them.
  virtual std::optional<Subscription> watch(std::function<void()> changed) const {
    (void)changed;
    return std::nullopt;
  }
};

// Unknown counts as open: only a lid known to be shut changes the microphone choice.
inline bool lid_closed(const Lid& lid) { return lid.state() == LidState::Closed; }

}  // namespace platform
