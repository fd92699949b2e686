#pragma once
// What the listener and the manager run on: the session's event tap, the Accessibility
// trust check and the clock their waits use. Every referenced object outlives the
// listeners and managers made with it.
namespace platform {
class EventTap;
class Permissions;
}  // namespace platform
namespace utils {
class Clock;
}

namespace olvo_keys {

struct Environment {
  platform::EventTap& tap;
  const platform::Permissions& permissions;
  utils::Clock& clock;
};

}  // namespace olvo_keys
