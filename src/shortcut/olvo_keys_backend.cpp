// The own engine's lines go under its own target, as users filter on it.
#undef MIRN_LOG_TARGET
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
#include "utils/oneshot.hpp"

namespace shortcut {

using Reply = std::optional<std::string>;  // none: success

struct OlvoKeysState::Command {
  enum class Kind : std::uint8_t { Register, Unregister, Shutdown };
  Kind kind = Kind::Shutdown;
  std::string binding_id;
  std::string hotkey_text;
  std::optional<utils::OneshotSender<Reply>> reply;
};

namespace {

constexpr auto COMMAND_WAIT = std::chrono::milliseconds(10);

using olvo_keys::HotkeyId;

// The manager thread's own tables; nobody else touches them.
struct Registrations {
  std::map<std::string, HotkeyId> id_by_binding;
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

Reply handle_unregister(olvo_keys::HotkeyManager& manager, Registrations& r, const std::string& binding) {
  auto it = r.id_by_binding.find(binding);
  if (it == r.id_by_binding.end()) return std::nullopt;
  const HotkeyId id = it->second;
  r.id_by_binding.erase(it);
  if (auto done = manager.unregister(id); !done) {
    return fmt::format("Failed to unregister hotkey: {}", done.error().message());
  }
  r.binding_by_id.erase(id);
  LOG_DEBUG("Unregistered olvo-keys shortcut: {}", binding);
  return std::nullopt;
}

void drain_events(olvo_keys::HotkeyManager& manager, const Registrations& r, const HotkeyEventSink& sink) {
  while (auto event = manager.try_recv()) {
    auto it = r.binding_by_id.find(event->id);
    if (it == r.binding_by_id.end()) continue;
    const bool pressed = event->press_state == olvo_keys::HotkeyState::Pressed;
    LOG_DEBUG("olvo-keys event: binding={}, hotkey={}, state={}", it->second.first, it->second.second,
              pressed ? "Pressed" : "Released");
    try {
      sink(it->second.first, it->second.second, pressed);
    } catch (const std::exception& e) {
      LOG_ERROR("shortcut handler failed: {}", e.what());
    }
  }
}

void manager_loop(olvo_keys::Environment env, utils::Receiver<OlvoKeysState::Command> commands,
                  HotkeyEventSink sink) {
  LOG_INFO("olvo-keys manager thread started");
  auto manager = olvo_keys::HotkeyManager::new_with_blocking(env);
  if (!manager) {
    LOG_ERROR("Failed to create HotkeyManager: {}", manager.error().message());
    olvo_keys_backend::TAP_READY.store(false);
    return;
  }
  olvo_keys_backend::TAP_READY.store(true);
  auto registrations = std::make_unique<Registrations>();
  while (true) {
    drain_events(**manager, *registrations, sink);
    auto command = commands.recv_until(env.clock, env.clock.now() + COMMAND_WAIT);
    if (!command) {
      if (command.error() == utils::RecvError::Timeout) continue;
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
    if (command->reply) (void)command->reply->send(std::move(reply));
  }
  LOG_INFO("olvo-keys manager thread stopped");
  registrations.reset();
  manager->reset();
}

}  // namespace

OlvoKeysState::OlvoKeysState(const olvo_keys::Environment& env, HotkeyEventSink sink)
    : env_(env), sink_(std::move(sink)) {
  start_thread();
}

OlvoKeysState::~OlvoKeysState() {
  recording_running->store(false);
  recording_active.store(false);
  stop_manager();
}

void OlvoKeysState::start_thread() {
  auto [tx, rx] = utils::channel<Command>();
  std::thread thread([env = env_, rx = std::move(rx), sink = sink_]() mutable {
    try {
      manager_loop(env, std::move(rx), std::move(sink));
    } catch (const std::exception& e) {
      LOG_ERROR("olvo-keys manager thread failed: {}", e.what());
    }
  });
  {
    std::lock_guard lock(sender_mutex_);
    command_sender_.emplace(std::move(tx));
  }
  std::lock_guard lock(thread_mutex_);
  if (manager_thread_ && manager_thread_->joinable()) manager_thread_->detach();
  manager_thread_ = std::move(thread);
}

Outcome OlvoKeysState::send_command(Command command, const char* send_error, const char* receive_error) {
  auto [reply_tx, reply_rx] = utils::oneshot<Reply>();
  command.reply.emplace(std::move(reply_tx));
  {
    std::lock_guard lock(sender_mutex_);
    if (!command_sender_ || !command_sender_->send(std::move(command))) return std::unexpected(send_error);
  }
  auto answer = reply_rx.recv();
  if (!answer) return std::unexpected(receive_error);
  if (*answer) return std::unexpected(std::move(**answer));
  return {};
}

Outcome OlvoKeysState::request_register(const settings::ShortcutBinding& binding) {
  Command command{Command::Kind::Register, binding.id, binding.current_binding, std::nullopt};
  return send_command(std::move(command), "Failed to send register command", "Failed to receive register response");
}

Outcome OlvoKeysState::request_unregister(const std::string& binding_id) {
  Command command{Command::Kind::Unregister, binding_id, {}, std::nullopt};
  return send_command(std::move(command), "Failed to send unregister command",
                      "Failed to receive unregister response");
}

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

}  // namespace shortcut
