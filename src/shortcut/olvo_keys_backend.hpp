#pragma once
// The own-engine backend: one manager thread owning the hotkey library's manager, fed
// registrations through a command channel and turning hotkey presses and releases into
// handler calls with the binding id and the text the binding was registered with.
//
// Requests wait for the manager thread's answer, so none may be made on that thread: what
// its handler calls hands work elsewhere without waiting for it.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "olvo_keys/environment.hpp"
#include "shortcut/wake_count.hpp"
#include "utils/channel.hpp"

namespace olvo_keys {
class KeyboardListener;
}
namespace settings {
struct ShortcutBinding;
}

namespace shortcut {

using Outcome = std::expected<void, std::string>;

// (binding id, hotkey text as registered, pressed); runs on the manager thread.
using HotkeyEventSink = std::function<void(const std::string&, const std::string&, bool)>;

class OlvoKeysState {
 public:
  struct Command;

  // Starts the manager thread; does not wait for it. `tap_ready` (the run's TAP_READY,
  // borrowed for the state's life; null: not published) turns true once a manager thread
  // has its hotkey manager (the event tap runs) and false again when one fails to create
  // it; stopping a thread leaves it as it is. The permission report reads it.
  OlvoKeysState(const olvo_keys::Environment& env, HotkeyEventSink sink, std::atomic<bool>* tap_ready = nullptr);
  // Ends a key recording, shuts the manager thread down and joins it.
  ~OlvoKeysState();
  OlvoKeysState(const OlvoKeysState&) = delete;
  OlvoKeysState& operator=(const OlvoKeysState&) = delete;

  // Register (the binding's id and current text) / unregister a binding id; wait a few
  // seconds at most for the manager thread's answer. Never on the manager thread.
  [[nodiscard]] Outcome request_register(const settings::ShortcutBinding& binding);
  [[nodiscard]] Outcome request_unregister(const std::string& binding_id);

  // Stops the manager thread and returns once it ended; later requests fail until
  // restart_thread().
  void stop_manager();
  // A new manager thread on a new channel, with no registrations.
  void restart_thread();

  // Key recording (settings page): the run flag its thread reads, the listener and the
  // binding id of the recording, and whether one runs. The two mutexes are taken one after
  // the other, never together.
  std::shared_ptr<std::atomic<bool>> recording_running = std::make_shared<std::atomic<bool>>(false);
  // The recording thread sleeps on this between events; rung by the recording listener's
  // events and by end_recording_thread. Shared with the thread, which holds the state weakly.
  std::shared_ptr<WakeCount> recording_wake = std::make_shared<WakeCount>();
  // Clears recording_running and wakes the recording thread, which then ends.
  void end_recording_thread();
  std::mutex listener_mutex;
  std::unique_ptr<olvo_keys::KeyboardListener> recording_listener;
  std::mutex binding_id_mutex;
  std::optional<std::string> recording_binding_id;
  std::atomic<bool> recording_active{false};

  const olvo_keys::Environment& environment() const { return env_; }

 private:
  void start_thread();
  [[nodiscard]] Outcome send_command(Command command, const char* send_error, const char* receive_error,
                                     const char* timeout_error);

  olvo_keys::Environment env_;
  HotkeyEventSink sink_;
  std::atomic<bool>* tap_ready_;
  std::mutex sender_mutex_;
  std::optional<utils::Sender<Command>> command_sender_;
  std::mutex thread_mutex_;
  std::optional<std::thread> manager_thread_;
};

}  // namespace shortcut
