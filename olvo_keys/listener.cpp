/*
 * Runs an event tap on its own thread and turns what it sees into key events for the owner. The
 * tap callback tracks the held modifiers, asks the blocking set whether to swallow the keystroke,
 * and sends the event through a channel that the owner reads by waiting or polling. Callback,
 * thread and owner share one core, whose mutex guards the modifiers, the sender and the port.
 * Starting waits until the tap is enabled or refused; destruction stops the port and joins the
 * thread.
 */
#include "olvo_keys/listener.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <string>

#include "logging/log.hpp"
#include "olvo_keys/swallow_chords.hpp"
#include "olvo_keys/tap_codes.hpp"
#include "platform/event_tap.hpp"
#include "platform/permissions.hpp"
#include "utils/channel.hpp"
#include "utils/threads.hpp"

namespace olvo_keys {

namespace {

using platform::TapEvent;
using platform::TapEventType;
using platform::TapVerdict;
namespace tap_flags = platform::tap_flags;

// An empty message wakes the owner without an event (interrupt).
using Message = std::optional<KeyEvent>;

constexpr std::string_view TAP_REFUSED =
    "Failed to create event tap. Your terminal app may need accessibility permission in System Settings > "
    "Privacy & Security > Accessibility";
constexpr std::string_view THREAD_ENDED = "Event tap thread terminated unexpectedly";

// The device-independent flags know the kind but not the side: a kind the flags report
// but nobody saw go down is taken as the left key; a side already known is kept.
Modifiers synchronise(Modifiers tracked, std::uint64_t flags) {
  for (const auto& kind : tap_kinds()) {
    // A clear flag drops both sides. With the flag set, a tracked right key stays right, and only
    // an untracked kind is entered as left.
    if (!(flags & kind.flag)) {
      tracked &= ~(kind.left | kind.right);
    } else if (!(tracked & (kind.left | kind.right))) {
      tracked |= kind.left;
    }
  }
  return tracked;
}

// Left and right buttons follow from the event type; the others go by button number, and numbers
// other than 2 to 4 have no key.
std::optional<Key> mouse_key(const TapEvent& event) {
  switch (event.type) {
    case TapEventType::LeftMouseDown:
    case TapEventType::LeftMouseUp:
      return Key::MouseLeft;
    case TapEventType::RightMouseDown:
    case TapEventType::RightMouseUp:
      return Key::MouseRight;
    default:
      break;
  }
  switch (event.button) {
    case 2:
      return Key::MouseMiddle;
    case 3:
      return Key::MouseX1;
    case 4:
      return Key::MouseX2;
    default:
      return std::nullopt;
  }
}

bool is_down(TapEventType type) {
  return type == TapEventType::KeyDown || type == TapEventType::LeftMouseDown || type == TapEventType::RightMouseDown ||
         type == TapEventType::OtherMouseDown;
}

}  // namespace

// Held through shared pointers by the tap callback, the thread and the listener, so it lives until
// the last of them lets go.
struct KeyboardListener::Core {
  Core(platform::EventTap& tap_facility, std::shared_ptr<BlockingSet> set, utils::Sender<Message> tx)
      : tap(tap_facility), blocking_set(std::move(set)), sender(std::move(tx)) {}

  platform::EventTap& tap;
  const std::shared_ptr<BlockingSet> blocking_set;
  std::atomic<bool> run_flag{true};

  std::mutex mutex;  // held by the callback for the whole handling of one event
  // Optional so that the thread can drop it at its end, which is how the owner learns that no more
  // events will come.
  std::optional<utils::Sender<Message>> sender;
  std::shared_ptr<platform::EventTapPort> port;
  Modifiers modifiers = mods::NONE;

  TapVerdict handle(const TapEvent& event);

 private:
  TapVerdict handle_flags_changed_locked(const TapEvent& event, Modifiers fn);
  TapVerdict handle_input_locked(const TapEvent& event, Modifiers fn);
  bool matches_registered(Modifiers current, std::optional<Key> key) const {
    return blocking_set && blocking_set->matches(current, key);
  }
  void send_locked(KeyEvent event) {
    // An owner that stopped receiving changes nothing for the user's keystrokes.
    if (sender) (void)sender->send(std::move(event));
  }
};

TapVerdict KeyboardListener::Core::handle(const TapEvent& event) {
  if (event.type == TapEventType::TapDisabledByTimeout || event.type == TapEventType::TapDisabledByUserInput) {
    // The port is copied under the lock but used outside it, so the mutex is not held during calls
    // into the platform.
    std::shared_ptr<platform::EventTapPort> known;
    {
      std::lock_guard lock(mutex);
      known = port;
    }
    if (known) known->enable(true);
    // Modifier keys may have moved while the tap was disabled, so the tracked set is brought in
    // line with the current flags.
    std::uint64_t flags = tap.combined_flags();
    std::lock_guard lock(mutex);
    modifiers = synchronise(modifiers, flags);
    return TapVerdict::Pass;
  }
  Modifiers fn = (event.flags & tap_flags::SECONDARY_FN) ? mods::FN : mods::NONE;
  std::lock_guard lock(mutex);
  // Must come before the synchronising below: a modifier's event is read as a toggle of the
  // tracked state, and applying its flags first would make a press look like a release.
  if (event.type == TapEventType::FlagsChanged) return handle_flags_changed_locked(event, fn);
  modifiers = synchronise(modifiers, event.flags);
  return handle_input_locked(event, fn);
}

TapVerdict KeyboardListener::Core::handle_flags_changed_locked(const TapEvent& event, Modifiers fn) {
  if (auto flag = modifier_of_key_code(event.key_code)) {
    // The event does not say which way the key moved, so the tracked state decides: an untracked
    // left shift is a press and gets added, and its next event is a release and removes it.
    bool press = !(modifiers & *flag);
    modifiers ^= *flag;
    Modifiers current = (modifiers & ~mods::FN) | fn;
    // Only a press can be swallowed; the release always passes on. The absent key restricts the
    // match to hotkeys made of modifiers alone.
    bool swallow = press && matches_registered(current, std::nullopt);
    send_locked(KeyEvent{*flag, current, press, std::nullopt});
    return swallow ? TapVerdict::Swallow : TapVerdict::Pass;
  }
  auto key = keycode_to_key(event.key_code);
  if (!key) return TapVerdict::Pass;
  // Caps lock reports its lock: pressed when it locks, released when it unlocks.
  Modifiers current = (modifiers & ~mods::FN) | fn;
  bool swallow = matches_registered(current, key);
  send_locked(KeyEvent{std::nullopt, current, (event.flags & tap_flags::ALPHA_SHIFT) != 0, key});
  return swallow ? TapVerdict::Swallow : TapVerdict::Pass;
}

TapVerdict KeyboardListener::Core::handle_input_locked(const TapEvent& event, Modifiers fn) {
  // The fn bit always comes from the event itself and replaces whatever was tracked.
  Modifiers current = (modifiers & ~mods::FN) | fn;
  bool down = is_down(event.type);
  switch (event.type) {
    case TapEventType::LeftMouseDown:
    case TapEventType::LeftMouseUp:
    case TapEventType::RightMouseDown:
    case TapEventType::RightMouseUp:
      // Plain clicks are everyday input; only a modified click can be a hotkey.
      if (current != mods::NONE) send_locked(KeyEvent{std::nullopt, current, down, mouse_key(event)});
      return TapVerdict::Pass;
    case TapEventType::OtherMouseDown:
    case TapEventType::OtherMouseUp:
      if (auto key = mouse_key(event)) send_locked(KeyEvent{std::nullopt, current, down, key});
      return TapVerdict::Pass;
    case TapEventType::KeyDown:
    case TapEventType::KeyUp: {
      auto key = keycode_to_key(event.key_code);
      if (!key) return TapVerdict::Pass;
      // Asked for both press and release, with the modifiers held at that moment. If the modifiers
      // are let go first, the key's release may no longer match and then passes through.
      bool swallow = matches_registered(current, key);
      send_locked(KeyEvent{std::nullopt, current, down, key});
      return swallow ? TapVerdict::Swallow : TapVerdict::Pass;
    }
    default:
      return TapVerdict::Pass;
  }
}

namespace {

using Ready = std::expected<std::shared_ptr<platform::EventTapPort>, std::string>;

// Creates, runs and tears down the tap on one thread. The promise is answered exactly once, with
// the port after it is enabled or with the refusal text, and the starter blocks until then.
void listener_thread(std::shared_ptr<KeyboardListener::Core> core, std::promise<Ready> ready) {
  auto created = core->tap.create_tap([core](const TapEvent& event) { return core->handle(event); });
  if (!created) {
    ready.set_value(std::unexpected(std::string(TAP_REFUSED)));
    return;
  }
  std::shared_ptr<platform::EventTapPort> port = std::move(*created);
  {
    std::lock_guard lock(core->mutex);
    core->port = port;
  }
  if (core->blocking_set) {
    // Installed before the tap is enabled: set_observer calls back at once, so the port has the
    // chords of already registered hotkeys before events arrive.
    core->blocking_set->set_observer(
        [port](const std::vector<Hotkey>& hotkeys) { port->set_swallow_chords(swallow_chords_for(hotkeys)); });
  }
  port->enable(true);
  ready.set_value(port);
  // A return from run() alone does not end the thread; it runs again unless the flag was cleared
  // or the port is no longer valid.
  while (core->run_flag.load()) {
    port->run();
    if (!port->valid()) break;
  }
  // Waits for a change in progress, so once this returns no observer call can reach the port any
  // more.
  if (core->blocking_set) core->blocking_set->set_observer(nullptr);
  port->enable(false);
  std::lock_guard lock(core->mutex);
  // The callback and the port refer to each other through the core; this breaks the cycle,
  // and dropping the sender closes the channel once the owner has drained it.
  core->port.reset();
  core->sender.reset();
}

}  // namespace

std::expected<std::unique_ptr<KeyboardListener>, Error> KeyboardListener::start(
    const Environment& env, std::shared_ptr<BlockingSet> blocking_set) {
  if (!env.permissions.accessibility_trusted()) return std::unexpected(Error::accessibility_not_granted());
  auto [tx, rx] = utils::channel<Message>();
  auto core = std::make_shared<Core>(env.tap, blocking_set, std::move(tx));
  std::promise<Ready> ready;
  auto answer = ready.get_future();
  std::thread thread = utils::named_thread("mirn-key-tap", [core, promise = std::move(ready)]() mutable {
    listener_thread(std::move(core), std::move(promise));
  });
  Ready result;
  try {
    result = answer.get();
  } catch (const std::future_error&) {
    result = std::unexpected(std::string(THREAD_ENDED));
  }
  if (!result) {
    // The thread has to be joined on this path too, since destroying a joinable std::thread
    // terminates the program.
    thread.join();
    return std::unexpected(Error::event_tap_failed(result.error()));
  }
  std::unique_ptr<KeyboardListener> listener(new KeyboardListener(env, core, std::move(blocking_set)));
  listener->rx_.emplace(std::move(rx));
  listener->stopper_ = std::move(*result);
  listener->thread_ = std::move(thread);
  return listener;
}

KeyboardListener::KeyboardListener(const Environment& env, std::shared_ptr<Core> core,
                                   std::shared_ptr<BlockingSet> blocking_set)
    : clock_(env.clock), core_(std::move(core)), blocking_set_(std::move(blocking_set)) {}

KeyboardListener::~KeyboardListener() {
  // Cleared before the stop, so that when run() returns the loop sees the flag and leaves instead
  // of running again.
  core_->run_flag.store(false);
  if (stopper_) stopper_->stop();
  if (thread_.joinable()) thread_.join();
}

std::expected<KeyEvent, Error> KeyboardListener::recv_timeout(utils::Clock::Duration timeout) {
  auto now = clock_.now();
  std::expected<Message, utils::RecvError> got;
  // Compares against the time left on the clock because now + timeout could overflow, for instance
  // with Duration::max().
  if (timeout > utils::Clock::Instant::max() - now) {
    // Still on the clock, with a deadline that never comes, so that a test's clock sees
    // the waiter.
    got = rx_->recv_until(clock_, utils::Clock::Instant::max());
  } else {
    got = rx_->recv_until(clock_, now + timeout);
  }
  if (!got) {
    return std::unexpected(got.error() == utils::RecvError::Timeout ? Error::timeout()
                                                                    : Error::event_loop_not_running());
  }
  // The empty message from interrupt() looks like a timeout to the caller, even if the deadline is
  // still far off.
  if (!*got) return std::unexpected(Error::timeout());
  return **got;
}

// Skips interrupt messages and returns the first real event; an empty result does not tell an
// empty channel from a closed one.
std::optional<KeyEvent> KeyboardListener::try_recv() {
  while (true) {
    auto got = rx_->try_recv();
    if (!got) return std::nullopt;
    if (*got) return **got;
  }
}

bool KeyboardListener::set_waker(std::function<void()> waker) {
  // With the senders gone nothing could trigger the waker, so it is not stored and the caller is
  // told so.
  if (rx_->senders_gone()) return false;
  rx_->set_waker(std::move(waker));
  return true;
}

void KeyboardListener::interrupt() {
  // The lock keeps the ending thread from resetting the sender between the check and the send;
  // after that reset this does nothing.
  std::lock_guard lock(core_->mutex);
  if (core_->sender) (void)core_->sender->send(std::nullopt);
}

}  // namespace olvo_keys
