// Key recording for the settings page: every key the user presses goes to the pages as
// "olvo-keys-event" while the page records a new binding.
#undef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib::shortcut::olvo_keys"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge/answer_codes.hpp"
#include "logging/log.hpp"
#include "olvo_keys/listener.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "shortcut/key_event_payload.hpp"
#include "shortcut/olvo_keys_backend.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"
#include "shortcut/wake_count.hpp"
#include "utils/unicode.hpp"

namespace shortcut {

namespace {

constexpr std::string_view NOT_ACTIVE = "olvo-keys is not the active keyboard implementation";

}  // namespace

std::string key_event_payload(const olvo_keys::KeyEvent& event) {
  nlohmann::ordered_json modifiers = nlohmann::ordered_json::array();
  for (const auto& kind : olvo_keys::modifier_kinds()) {
    // A kind is listed only when both of its sides are held.
    if ((event.modifiers & kind.left) && (event.modifiers & kind.right)) modifiers.push_back(kind.canonical);
  }
  if (event.modifiers & olvo_keys::mods::FN) modifiers.push_back("fn");
  nlohmann::ordered_json payload = {
      {"modifiers", modifiers},
      {"key", nullptr},
      {"is_key_down", event.is_key_down},
      {"hotkey_string", olvo_keys::Hotkey{event.modifiers, event.key}.to_olvo_string()},
  };
  if (event.key) payload["key"] = utils::to_lower(olvo_keys::key_display(*event.key));
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The recording thread: at most one event per turn; with none queued it sleeps until the
// listener has one or the recording ends. The state is not held while it sleeps, so that
// its owner can still drop it.
static void recording_loop(const std::weak_ptr<OlvoKeysState>& weak, const std::shared_ptr<std::atomic<bool>>& running,
                           const std::shared_ptr<WakeCount>& wake, settings::Emitter& emitter) {
  auto ring = [wake] { wake->ring(); };
  try {
    while (true) {
      // Read before the flag: a stop that clears it after this read also rings past it.
      const std::uint64_t seen = wake->seen();
      if (!running->load()) break;
      std::optional<olvo_keys::KeyEvent> event;
      {
        auto state = weak.lock();
        if (!state) break;
        std::lock_guard lock(state->listener_mutex);
        if (state->recording_listener) {
          event = state->recording_listener->try_recv();
          if (!event) (void)state->recording_listener->set_waker(ring);
        }
      }
      if (!event) {
        wake->sleep_past(seen);
        continue;
      }
      if (auto sent = emitter.emit("olvo-keys-event", key_event_payload(*event)); !sent) {
        LOG_ERROR("Failed to emit key event: {}", sent.error().detail);
      }
    }
  } catch (const std::exception& e) {
    LOG_ERROR("key recording failed: {}", e.what());
  }
  LOG_DEBUG("Recording loop ended");
}

Outcome Shortcuts::start_recording(const std::string& binding_id) {
  if (!own_engine_selected()) return std::unexpected(std::string(NOT_ACTIVE));
  if (deps_.secure_input.enabled()) {
    if (!deps_.secure_input.block_recorder()) {
      logging::log(logging::Level::Warn, "mirn_app_lib::secure_input::imp", __FILE__, __LINE__,
                   "SecureInput: shortcut recording attempt blocked — surfacing warning");
      deps_.tray_sync();
      deps_.secure_input.emit_changed();
    }
    return std::unexpected(std::string(bridge::codes::key_recording_error::SECURE_INPUT_ACTIVE));
  }
  auto state = olvo_keys_state();
  if (!state) return std::unexpected("OlvoKeysState not initialized");
  // Tested before the bindings are suspended, so that a second start leaves the first
  // recording's suspension as it is.
  if (state->recording_active.load()) return std::unexpected("Already recording");
  suspend_all_shortcuts();
  auto listener = olvo_keys::KeyboardListener::start(state->environment());
  if (!listener) {
    resume_all_shortcuts();
    return std::unexpected(fmt::format("Failed to create keyboard listener: {}", listener.error().message()));
  }
  {
    std::lock_guard lock(state->listener_mutex);
    state->recording_listener = std::move(*listener);
  }
  {
    std::lock_guard lock(state->binding_id_mutex);
    state->recording_binding_id = binding_id;
  }
  state->recording_active.store(true);
  state->recording_running->store(true);
  // The thread holds the state weakly: the subsystem, which waits for it at its end, stays
  // the state's owner.
  recording_threads_.spawn("mirn-key-record", [weak = std::weak_ptr<OlvoKeysState>(state),
                                               running = state->recording_running, wake = state->recording_wake,
                                               &emitter = deps_.emitter] {
    recording_loop(weak, running, wake, emitter);
  });
  LOG_DEBUG("Started olvo-keys recording mode");
  return {};
}

Outcome Shortcuts::stop_recording() {
  if (!own_engine_selected()) return std::unexpected(std::string(NOT_ACTIVE));
  auto state = olvo_keys_state();
  if (!state) return std::unexpected("OlvoKeysState not initialized");
  state->recording_active.store(false);
  state->end_recording_thread();
  std::unique_ptr<olvo_keys::KeyboardListener> listener;
  {
    std::lock_guard lock(state->listener_mutex);
    listener = std::move(state->recording_listener);
  }
  // Stopping the listener waits for its tap thread: outside the lock the loop takes.
  listener.reset();
  {
    std::lock_guard lock(state->binding_id_mutex);
    state->recording_binding_id.reset();
  }
  LOG_DEBUG("Stopped olvo-keys recording mode");
  resume_all_shortcuts();
  return {};
}

}  // namespace shortcut
