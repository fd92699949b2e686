#pragma once
// The keyboard listener: one tap on the session's input, its own thread running the tap,
// sided modifier tracking, a KeyEvent for every relevant press and release, and swallowing
// of the events that make up a hotkey of the blocking set.
//
//   auto listener = KeyboardListener::start(env, blocking);   // blocks until the tap runs
//   auto event = (*listener)->recv_timeout(100ms);            // owner's thread
//
// The tap callback never blocks: one lock, a scan of the blocking set, one channel send.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "olvo_keys/blocking_set.hpp"
#include "olvo_keys/environment.hpp"
#include "olvo_keys/error.hpp"
#include "olvo_keys/key_event.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace platform {
class EventTapPort;
}

namespace olvo_keys {

class KeyboardListener {
 public:
  // Without a blocking set nothing is swallowed. Errors: AccessibilityNotGranted,
  // EventTapFailed.
  [[nodiscard]] static std::expected<std::unique_ptr<KeyboardListener>, Error> start(
      const Environment& env, std::shared_ptr<BlockingSet> blocking_set = nullptr);
  // Stops the tap thread and waits for it; afterwards nothing is swallowed any more.
  ~KeyboardListener();
  KeyboardListener(const KeyboardListener&) = delete;
  KeyboardListener& operator=(const KeyboardListener&) = delete;

  // Owner's thread. Timeout when nothing arrived in time (or interrupt() was called);
  // EventLoopNotRunning once the tap thread has ended and everything is drained. A timeout
  // too long to represent waits without limit.
  [[nodiscard]] std::expected<KeyEvent, Error> recv_timeout(utils::Clock::Duration timeout);
  // Never waits; none when nothing is queued or the tap thread has ended.
  std::optional<KeyEvent> try_recv();
  // Any thread: a waiting recv_timeout answers Timeout at once, so an owner can stop
  // without waiting out its poll.
  void interrupt();
  // Owner's thread, for an owner that sleeps on something of its own: `waker` is called
  // once when the next message is queued (an interrupt counts) or the tap thread ends, on
  // the thread that queues it, or at once when one is already there. A later call replaces
  // a waker not yet called. False, and nothing armed, once the tap thread has ended: then
  // only what is still queued will ever come.
  bool set_waker(std::function<void()> waker);

  struct Core;

 private:
  KeyboardListener(const Environment& env, std::shared_ptr<Core> core, std::shared_ptr<BlockingSet> blocking_set);

  utils::Clock& clock_;
  std::shared_ptr<Core> core_;  // shared with the tap thread and its callback
  std::shared_ptr<BlockingSet> blocking_set_;
  // Empty messages are interrupts.
  std::optional<utils::Receiver<std::optional<KeyEvent>>> rx_;
  // Shared with the tap thread: the owner stops its run loop through it.
  std::shared_ptr<platform::EventTapPort> stopper_;
  std::thread thread_;
};

}  // namespace olvo_keys
