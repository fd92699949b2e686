#pragma once
// The session's press counters on X11: XInput2 raw key and button presses of the root
// window, counted on a connection and thread of their own from the first question on
// (callers compare counts, so where counting began does not matter). Modifier keys and
// scroll-wheel "buttons" are not presses. Unknown without a display or XInput 2.2.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/event_tap.hpp"

namespace platform::linux_impl {

class Xi2PressCounter {
 public:
  Xi2PressCounter();
  ~Xi2PressCounter();
  Xi2PressCounter(const Xi2PressCounter&) = delete;
  Xi2PressCounter& operator=(const Xi2PressCounter&) = delete;

  // Any thread. Presses of that kind (KeyDown, LeftMouseDown, RightMouseDown,
  // OtherMouseDown) seen so far, wrapping at 32 bits; nullopt for other kinds.
  std::optional<std::uint32_t> count(TapEventType type);

  struct Watch;

 private:
  std::mutex mutex_;
  bool tried_ = false;
  std::unique_ptr<Watch> watch_;
};

}  // namespace platform::linux_impl
