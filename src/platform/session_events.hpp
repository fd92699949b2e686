#pragma once
// What the desktop session tells about itself: sleep and wake, locking, fast user
// switching, motion preferences, screen changes and the application in front.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/subscription.hpp"

namespace platform {

struct SessionEvent {
  enum class Kind : std::uint8_t {
    AppActivated,      // `bundle_id` came to the front (empty when unknown)
    AppLaunched,       // an application started or ended
    Sleep,             // `on`: going to sleep; off: woke
    Session,           // `on`: the user session became inactive
    ScreenLock,        // `on`: the screen was locked
    ReduceMotion,      // the motion preference changed
    ScreensChanged,    // displays came, went or changed
    PowerChanged,      // the low-power state changed
  };
  Kind kind = Kind::ScreensChanged;
  bool on = false;
  std::string bundle_id;
  bool operator==(const SessionEvent&) const = default;
};

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  // Any thread: the user asked the system to reduce motion; absent when unknown.
  virtual std::optional<bool> reduce_motion() const = 0;
  // fn runs on the thread the system delivers the notice on (the main thread for most);
  // it must only post. Returns once the observers are in place.
  virtual Subscription subscribe(std::function<void(const SessionEvent&)> fn) = 0;
};

}  // namespace platform
