#pragma once
// The hotkey manager: registered hotkeys, a thread that follows the keyboard listener and
// sends Pressed when a registered hotkey starts being held and Released when it stops, and
// the blocking set through which the listener swallows every registered hotkey's keys.
//
//   auto manager = HotkeyManager::new_with_blocking(env);
//   auto id = (*manager)->register_hotkey(*Hotkey::from_str("option_right"));
//   while (auto event = (*manager)->try_recv()) { … }     // owner's thread, never waits
//   (*manager)->set_waker(ring);                            // then sleep until `ring` runs
//
// A registration counts from the very next key event. Dropping the manager stops its
// thread (and the listener's) and returns promptly.
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "olvo_keys/blocking_set.hpp"
#include "olvo_keys/environment.hpp"
#include "olvo_keys/error.hpp"
#include "olvo_keys/key_event.hpp"
#include "olvo_keys/listener.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace olvo_keys {

class HotkeyManager {
 public:
  // Starts a listener with an empty blocking set and the manager thread. Errors are the
  // listener's (AccessibilityNotGranted, EventTapFailed); then no thread is left running.
  [[nodiscard]] static std::expected<std::unique_ptr<HotkeyManager>, Error> new_with_blocking(const Environment& env);
  ~HotkeyManager();
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  // Any thread. Ids count up from 0 and are never reused. An equal hotkey (flag for flag,
  // so command+k and command_left+k differ) already registered: AlreadyRegistered.
  [[nodiscard]] std::expected<HotkeyId, Error> register_hotkey(const Hotkey& hotkey);
  // Any thread. A hotkey removed while held never gets its Released. Unknown id:
  // HotkeyNotFound.
  [[nodiscard]] std::expected<void, Error> unregister(HotkeyId id);

  // Owner's thread. Never waits; none when nothing is queued, and for good once the
  // manager thread has ended and the queue is drained.
  std::optional<HotkeyEvent> try_recv();
  // Owner's thread. Waits up to `timeout` on the environment's clock.
  std::optional<HotkeyEvent> recv_timeout(utils::Clock::Duration timeout);
  // Owner's thread, for an owner that sleeps on something of its own between try_recv
  // calls: `waker` is called once when the next event is queued or the manager thread
  // ends, on the thread that queues it, or at once when one is already there. A later call
  // replaces a waker not yet called. False, and nothing armed, once the manager thread has
  // ended: then only what is still queued will ever come.
  bool set_waker(std::function<void()> waker);

  struct State {
    std::mutex mutex;
    std::map<HotkeyId, Hotkey> registered_hotkeys;
    std::set<HotkeyId> active_ids;
    std::uint32_t next_id = 0;
  };

 private:
  HotkeyManager(utils::Clock& clock, std::shared_ptr<BlockingSet> blocking_set,
                std::shared_ptr<KeyboardListener> listener);

  utils::Clock& clock_;
  std::shared_ptr<State> state_;  // shared with the manager thread
  std::shared_ptr<BlockingSet> blocking_set_;
  // Shared with the manager thread, which owns its use; the handle only interrupts it.
  std::shared_ptr<KeyboardListener> listener_;
  std::shared_ptr<std::atomic<bool>> run_flag_;
  std::optional<utils::Receiver<HotkeyEvent>> events_;
  std::thread thread_;
};

}  // namespace olvo_keys
