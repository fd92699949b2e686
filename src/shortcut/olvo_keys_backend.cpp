// The own engine's lines go under its own target, as users filter on it.
#undef MIRN_LOG_TARGET
// Keeps hotkey registration and hotkey events on one dedicated thread, which owns the manager and
// the tables tying its ids to bindings. Other threads send it a command carrying a one-shot reply
// channel and block until the answer or ANSWER_BOUND; the thread delivers queued events to the
// sink before it takes each command. Thread and channel are replaced together, and a new thread
// starts with empty tables, so the bindings must be registered again after a restart. The
// Shortcuts methods build this state from the settings and take or release the cancel key
// separately.
#define MIRN_LOG_TARGET "mirn_app_lib::shortcut::olvo_keys"

#include "shortcut/olvo_keys_backend.hpp"

#include <chrono>
#include <map>
#include <utility>

#include "logging/log.hpp"
#include "olvo_keys/listener.hpp"
#include "olvo_keys/manager.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "settings/binding.hpp"
#include "settings/store.hpp"
#include "shortcut/shortcuts.hpp"
#include "utils/notifier.hpp"
#include "utils/oneshot.hpp"
#include "utils/threads.hpp"

namespace shortcut {

using Reply = std::optional<std::string>;  // none: success

// A default-constructed command is a shutdown without a reply, which is what stop_manager sends.
// The request methods fill the members by position, so their order matters.
struct OlvoKeysState::Command {
  enum class Kind : std::uint8_t { Register, Unregister, Shutdown };
  Kind kind = Kind::Shutdown;
  std::string binding_id;
  std::string hotkey_text;
  // Empty until send_command puts a sender in; a shutdown is not answered, its sender joins the
  // thread instead.
  std::optional<utils::OneshotSender<Reply>> reply;
};

namespace {

// A request waits this long for its answer: a registration takes one X round trip, but the
// manager thread may be held up by a slow handler, and the caller may be the main thread.
constexpr auto ANSWER_BOUND = std::chrono::seconds(5);

using olvo_keys::HotkeyId;

// The manager thread's own tables; nobody else touches them.
struct Registrations {
  std::map<std::string, HotkeyId> id_by_binding;
  // Holds the text as registered, so an event reports that text even when the settings have
  // changed since.
  std::map<HotkeyId, std::pair<std::string, std::string>> binding_by_id;
};

Reply handle_register(olvo_keys::HotkeyManager& manager, Registrations& r, const std::string& binding,
                      const std::string& text) {
  auto hotkey = olvo_keys::Hotkey::from_str(text);
  if (!hotkey) return fmt::format("Failed to parse hotkey '{}': {}", text, hotkey.error().message());
  auto id = manager.register_hotkey(*hotkey);
  if (!id) return fmt::format("Failed to register hotkey: {}", id.error().message());
  // An id registered before under this binding stays registered: callers unregister a
  // binding before they register its new text.
  r.id_by_binding[binding] = *id;
  r.binding_by_id[*id] = {binding, text};
  LOG_DEBUG("Registered olvo-keys shortcut: {} -> {}", binding, hotkey->display());
  return std::nullopt;
}

// A binding without an id counts as done, so callers may unregister one that was never registered
// or was already released.
Reply handle_unregister(olvo_keys::HotkeyManager& manager, Registrations& r, const std::string& binding) {
  auto it = r.id_by_binding.find(binding);
  if (it == r.id_by_binding.end()) return std::nullopt;
  const HotkeyId id = it->second;
  // The id is copied out above because the erase ends the iterator. If the manager refuses below,
  // binding_by_id keeps its entry and events under that id still reach the sink.
  r.id_by_binding.erase(it);
  if (auto done = manager.unregister(id); !done) {
    return fmt::format("Failed to unregister hotkey: {}", done.error().message());
  }
  r.binding_by_id.erase(id);
  LOG_DEBUG("Unregistered olvo-keys shortcut: {}", binding);
  return std::nullopt;
}

// Empties the queue on the manager thread, so a slow sink also delays the commands waiting behind
// it.
void drain_events(olvo_keys::HotkeyManager& manager, const Registrations& r, const HotkeyEventSink& sink) {
  while (auto event = manager.try_recv()) {
    auto it = r.binding_by_id.find(event->id);
    // An event can still be queued for an id unregistered in the meantime; without an entry there
    // is no binding to report, so it is dropped.
    if (it == r.binding_by_id.end()) continue;
    const bool pressed = event->press_state == olvo_keys::HotkeyState::Pressed;
    LOG_DEBUG("olvo-keys event: binding={}, hotkey={}, state={}", it->second.first, it->second.second,
              pressed ? "Pressed" : "Released");
    // Caught per event, so a throwing handler loses its own event and the following ones are still
    // delivered.
    try {
      sink(it->second.first, it->second.second, pressed);
    } catch (const std::exception& e) {
      LOG_ERROR("shortcut handler failed: {}", e.what());
    }
  }
}

void manager_loop(olvo_keys::Environment env, utils::Receiver<OlvoKeysState::Command> commands,
                  HotkeyEventSink sink, std::atomic<bool>* tap_ready) {
  LOG_INFO("olvo-keys manager thread started");
  auto manager = olvo_keys::HotkeyManager::new_with_blocking(env);
  if (!manager) {
    LOG_ERROR("Failed to create HotkeyManager: {}", manager.error().message());
    // No thread serves the channel after this return: the receiver was passed by value and goes
    // with the call, so requests fail until a restart.
    if (tap_ready) tap_ready->store(false);
    return;
  }
  if (tap_ready) tap_ready->store(true);
  auto registrations = std::make_unique<Registrations>();
  // Idle, the thread sleeps until a hotkey event, a command or the channel's close rings
  // it. Shared with the wakers, which may still run on a sender's thread after this loop.
  auto wake = std::make_shared<utils::Notifier>();
  auto ring = [wake] { wake->notify_one(); };
  while (true) {
    // One command at most is taken per round, so events that queued up while it ran go out before
    // the next command.
    drain_events(**manager, *registrations, sink);
    auto command = commands.try_recv();
    if (!command && command.error() == utils::RecvError::Empty) {
      // Armed before sleeping: whatever came since the drain rings at once.
      (void)(*manager)->set_waker(ring);
      commands.set_waker(ring);
      wake->wait();
      continue;
    }
    // Any error but Empty means the sending side is gone, as when start_thread replaces the
    // sender.
    if (!command) {
      LOG_INFO("Command channel disconnected, shutting down");
      break;
    }
    using Kind = OlvoKeysState::Command::Kind;
    if (command->kind == Kind::Shutdown) {
      LOG_INFO("olvo-keys manager thread shutting down");
      break;
    }
    Reply reply = command->kind == Kind::Register
                      ? handle_register(**manager, *registrations, command->binding_id, command->hotkey_text)
                      : handle_unregister(**manager, *registrations, command->binding_id);
    // The caller may have stopped waiting after ANSWER_BOUND, so a failed send is ignored. The
    // command has taken effect all the same.
    if (command->reply) (void)command->reply->send(std::move(reply));
  }
  LOG_INFO("olvo-keys manager thread stopped");
  registrations.reset();
  // Released on the thread that created it and before the join in stop_manager returns, so a
  // restart never has two managers at once.
  manager->reset();
}

}  // namespace

// The thread starts in the body, once the members it copies are set. A request made right away
// waits in the channel until the manager exists.
OlvoKeysState::OlvoKeysState(const olvo_keys::Environment& env, HotkeyEventSink sink, std::atomic<bool>* tap_ready)
    : env_(env), sink_(std::move(sink)), tap_ready_(tap_ready) {
  start_thread();
}

// Joins the manager thread, so the last owner must not let go on that thread. The recording thread
// is only told to end; it keeps its flag and wake count alive itself.
OlvoKeysState::~OlvoKeysState() {
  end_recording_thread();
  recording_active.store(false);
  stop_manager();
}

void OlvoKeysState::end_recording_thread() {
  // Cleared before the ring: a loop woken first could still read true and go back to sleep with no
  // further ring to come.
  recording_running->store(false);
  recording_wake->ring();
}

void OlvoKeysState::start_thread() {
  auto [tx, rx] = utils::channel<Command>();
  // The lambda owns copies rather than the state's address, and is mutable because the receiver
  // and the sink are moved on into the loop.
  std::thread thread = utils::named_thread("mirn-hotkeys", [env = env_, rx = std::move(rx), sink = sink_,
                                                                tap_ready = tap_ready_]() mutable {
    manager_loop(env, std::move(rx), std::move(sink), tap_ready);
  });
  {
    std::lock_guard lock(sender_mutex_);
    command_sender_.emplace(std::move(tx));
  }
  // A thread still stored here lost its channel with the sender just replaced, so it is
  // ending: wait for it rather than leave it running unowned.
  std::optional<std::thread> previous;
  {
    std::lock_guard lock(thread_mutex_);
    previous = std::exchange(manager_thread_, std::move(thread));
  }
  if (previous && previous->joinable()) previous->join();
}

Outcome OlvoKeysState::send_command(Command command, const char* send_error, const char* receive_error,
                                    const char* timeout_error) {
  auto [reply_tx, reply_rx] = utils::oneshot<Reply>();
  command.reply.emplace(std::move(reply_tx));
  {
    // Held for the send alone, so several callers can wait for their answers at the same time.
    std::lock_guard lock(sender_mutex_);
    if (!command_sender_ || !command_sender_->send(std::move(command))) return std::unexpected(send_error);
  }
  auto answer = reply_rx.recv_until(env_.clock, env_.clock.now() + ANSWER_BOUND);
  if (!answer && answer.error() == utils::RecvError::Timeout) {
    LOG_WARN("{}", timeout_error);
    return std::unexpected(timeout_error);
  }
  if (!answer) return std::unexpected(receive_error);
  // Two layers: the outer result tells whether an answer came, the inner optional is the failure
  // text. An unparseable hotkey arrives as an answer holding "Failed to parse hotkey ...", a
  // success as an answer holding nothing.
  if (*answer) return std::unexpected(std::move(**answer));
  return {};
}

Outcome OlvoKeysState::request_register(const settings::ShortcutBinding& binding) {
  Command command{Command::Kind::Register, binding.id, binding.current_binding, std::nullopt};
  return send_command(std::move(command), "Failed to send register command", "Failed to receive register response",
                      "No register response in time");
}

Outcome OlvoKeysState::request_unregister(const std::string& binding_id) {
  Command command{Command::Kind::Unregister, binding_id, {}, std::nullopt};
  return send_command(std::move(command), "Failed to send unregister command", "Failed to receive unregister response",
                      "No unregister response in time");
}

// Commands sent earlier are handled before the shutdown. The thread is taken out under the lock
// and joined outside it; a second call finds none and returns, so the destructor may follow an
// explicit stop.
void OlvoKeysState::stop_manager() {
  {
    std::lock_guard lock(sender_mutex_);
    if (command_sender_) (void)command_sender_->send(Command{});
  }
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(thread_mutex_);
    thread = std::exchange(manager_thread_, std::nullopt);
  }
  if (thread && thread->joinable()) thread->join();
}

void OlvoKeysState::restart_thread() {
  stop_manager();
  start_thread();
}

void Shortcuts::olvo_keys_init() {
  auto state = std::make_shared<OlvoKeysState>(
      deps_.keys, [this](const std::string& id, const std::string& shortcut, bool pressed) {
        handle_shortcut_event(id, shortcut, pressed);
      },
      deps_.tap_ready);
  const settings::Bindings defaults = settings::default_bindings();
  const settings::AppSettings current = deps_.store.load_and_log_settings();
  // Walks the default ids, taking the stored binding where there is one. One failed registration
  // is logged and the others still go ahead.
  for (const auto& [id, fallback] : defaults) {
    if (id == "cancel") continue;
    auto stored = current.bindings.find(id);
    const settings::ShortcutBinding& binding = stored != current.bindings.end() ? stored->second : fallback;
    if (settings::binding_is_inactive(current, binding)) continue;
    if (auto done = state->request_register(binding); !done) {
      LOG_ERROR("Failed to register olvo-keys shortcut {} during init: {}", id, done.error());
    }
  }
  {
    std::lock_guard lock(olvo_mutex_);
    if (!olvo_state_) olvo_state_ = std::exchange(state, nullptr);
  }
  // A state that came second is dropped outside the lock: its thread is joined.
  state.reset();
  LOG_INFO("olvo-keys shortcuts initialized");
}

void Shortcuts::olvo_keys_restart() {
  auto state = olvo_keys_state();
  if (!state) return;
  state->restart_thread();
  // The new thread knows no bindings, so they are registered again from the settings; the cancel
  // key is not among them.
  resume_all_shortcuts();
}

// Returns the binding as it was registered, for settle_cancel_key to remember; none on any
// failure, so that nothing counts as held.
std::optional<settings::ShortcutBinding> Shortcuts::olvo_register_cancel() {
  const settings::AppSettings s = deps_.store.get_settings();
  auto cancel = s.bindings.find("cancel");
  auto state = olvo_keys_state();
  if (cancel == s.bindings.end() || !state) return std::nullopt;
  if (auto done = state->request_register(cancel->second); !done) {
    LOG_ERROR("Failed to register cancel shortcut: {}", done.error());
    return std::nullopt;
  }
  return cancel->second;
}

void Shortcuts::olvo_unregister_cancel() {
  // The engine knows the binding by its id, whatever its text is now.
  if (auto state = olvo_keys_state()) (void)state->request_unregister("cancel");
}

}  // namespace shortcut
