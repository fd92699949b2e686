#pragma once
// Whether the laptop lid is shut. Machines without a lid read as open.
#include <cstdint>

namespace platform {

enum class LidState : std::uint8_t { Open, Closed, Unknown };

// Any thread; every call reads the state afresh.
class Lid {
 public:
  virtual ~Lid() = default;
  virtual LidState state() const = 0;
};

// Unknown counts as open: only a lid known to be shut changes the microphone choice.
inline bool lid_closed(const Lid& lid) { return lid.state() == LidState::Closed; }

}  // namespace platform
