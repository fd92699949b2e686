/*
 * Turns the keyboard listener's key events into Pressed and Released events for registered
 * hotkeys. One thread waits on the listener, matches each event against the shared state under its
 * mutex and sends the results down a channel that the owner drains. Registering and unregistering
 * change that state and the blocking set under the same mutex, so matching and swallowing follow
 * one list.
 */
#include "olvo_keys/manager.hpp"

#include <vector>

#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace olvo_keys {

namespace {

// The thread sleeps until a key event or the owner's stop: the drop interrupts the wait, and
// an interrupt cannot be lost (it is queued, or the channel is closed), so no poll is needed.
constexpr auto UNTIL_WOKEN = utils::Clock::Duration::max();

// The caller holds state.mutex. An id in active_ids has had its Pressed, so repeated key-downs
// during a hold add nothing. A modifier-only hotkey has no key and so starts only on an event
// without one.
std::vector<HotkeyEvent> match_locked(HotkeyManager::State& state, const KeyEvent& event) {
  std::vector<HotkeyEvent> out;
  if (event.is_key_down) {
    for (const auto& [id, hotkey] : state.registered_hotkeys) {
      if (state.active_ids.contains(id)) continue;
      if (hotkey.key != event.key || !modifiers_match(hotkey.modifiers, event.modifiers)) continue;
      state.active_ids.insert(id);
      out.push_back({id, HotkeyState::Pressed});
    }
    return out;
  }
  if (state.active_ids.empty()) return out;
  for (const auto& [id, hotkey] : state.registered_hotkeys) {
    if (!state.active_ids.contains(id)) continue;
    // With command+k held, letting go of K ends it by key, whatever the modifiers are. An event
    // without a key ends it once the modifiers no longer match, even if K is still down.
    bool released = event.key ? hotkey.key == event.key : !modifiers_match(hotkey.modifiers, event.modifiers);
    if (!released) continue;
    state.active_ids.erase(id);
    out.push_back({id, HotkeyState::Released});
  }
  return out;
}

void manager_loop(KeyboardListener& listener, HotkeyManager::State& state, const std::atomic<bool>& run_flag,
                  const utils::Sender<HotkeyEvent>& sender) {
  while (run_flag.load()) {
    auto event = listener.recv_timeout(UNTIL_WOKEN);
    if (!event) {
      if (event.error().kind() == Error::Kind::Timeout) continue;
      return;  // the listener's tap thread has ended
    }
    // Taken after the wait, so registering is not blocked while no key moves. Held through the
    // sends, so once unregister returns, no further event for that id is queued.
    std::lock_guard lock(state.mutex);
    for (const auto& out : match_locked(state, *event)) {
      if (!sender.send(out)) return;  // the owner is gone
    }
  }
}

}  // namespace

std::expected<std::unique_ptr<HotkeyManager>, Error> HotkeyManager::new_with_blocking(const Environment& env) {
  auto blocking_set = std::make_shared<BlockingSet>();
  auto listener = KeyboardListener::start(env, blocking_set);
  if (!listener) return std::unexpected(listener.error());
  std::unique_ptr<HotkeyManager> manager(
      new HotkeyManager(env.clock, std::move(blocking_set), std::shared_ptr<KeyboardListener>(std::move(*listener))));
  auto [tx, rx] = utils::channel<HotkeyEvent>();
  manager->events_.emplace(std::move(rx));
  // The thread shares ownership of what it uses and holds no pointer to the manager. An exception
  // leaving a thread function would end the process, hence the catch.
  manager->thread_ = utils::named_thread(
      "mirn-hotkey-mgr", [listener = manager->listener_, state = manager->state_, run_flag = manager->run_flag_,
                          sender = std::move(tx)]() mutable {
        try {
          manager_loop(*listener, *state, *run_flag, sender);
        } catch (const std::exception& e) {
          LOG_ERROR("hotkey manager thread failed: {}", e.what());
        }
        // Closing the sender first lets try_recv report the end as soon as the queue drains.
        { auto closing = std::move(sender); }
      });
  return manager;
}

HotkeyManager::HotkeyManager(utils::Clock& clock, std::shared_ptr<BlockingSet> blocking_set,
                             std::shared_ptr<KeyboardListener> listener)
    : clock_(clock),
      state_(std::make_shared<State>()),
      blocking_set_(std::move(blocking_set)),
      listener_(std::move(listener)),
      run_flag_(std::make_shared<std::atomic<bool>>(true)) {}

HotkeyManager::~HotkeyManager() {
  // The flag must drop before the interrupt: woken first, the thread could still read true and go
  // back to a wait without limit.
  run_flag_->store(false);
  listener_->interrupt();
  if (thread_.joinable()) thread_.join();
  // The last reference: stopping the listener joins the tap thread.
  listener_.reset();
}

std::expected<HotkeyId, Error> HotkeyManager::register_hotkey(const Hotkey& hotkey) {
  std::lock_guard lock(state_->mutex);
  for (const auto& [id, existing] : state_->registered_hotkeys) {
    if (existing == hotkey) {
      return std::unexpected(Error::already_registered(hotkey.display() + " (id: " + hotkey_id_debug(id) + ")"));
    }
  }
  HotkeyId id{state_->next_id++};
  state_->registered_hotkeys.emplace(id, hotkey);
  blocking_set_->insert(hotkey);
  return id;
}

std::expected<void, Error> HotkeyManager::unregister(HotkeyId id) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->registered_hotkeys.find(id);
  if (it == state_->registered_hotkeys.end()) return std::unexpected(Error::hotkey_not_found(id));
  // Copied because erasing the entry destroys it. Equal hotkeys are refused at registration, so no
  // other id still needs this one blocked.
  Hotkey removed = it->second;
  state_->registered_hotkeys.erase(it);
  blocking_set_->erase(removed);
  return {};
}

std::optional<HotkeyEvent> HotkeyManager::try_recv() {
  auto got = events_->try_recv();
  if (!got) return std::nullopt;
  return *got;
}

// The waker can run inside the manager thread's send, with the state mutex held, so it must not
// call register_hotkey or unregister.
bool HotkeyManager::set_waker(std::function<void()> waker) {
  if (events_->senders_gone()) return false;
  events_->set_waker(std::move(waker));
  return true;
}

std::optional<HotkeyEvent> HotkeyManager::recv_timeout(utils::Clock::Duration timeout) {
  auto got = events_->recv_until(clock_, clock_.now() + timeout);
  if (!got) return std::nullopt;
  return *got;
}

}  // namespace olvo_keys
