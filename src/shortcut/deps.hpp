#pragma once
// What the shortcut subsystem borrows from the running app; every reference outlives it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "olvo_keys/environment.hpp"

namespace actions {
struct Context;
}
namespace platform {
class GlobalShortcuts;
class ProcessRunner;
}
namespace settings {
class SettingsStore;
class Emitter;
}  // namespace settings
namespace transcription_coordinator {
class TranscriptionCoordinator;
}

namespace shortcut {

class SecureInput;

struct Deps {
  settings::SettingsStore& store;
  // The framework backend's facility.
  platform::GlobalShortcuts& global_shortcuts;
  // The own engine's event tap, trust check and clock.
  olvo_keys::Environment keys;
  SecureInput& secure_input;
  // Events to every window ("settings-changed", "olvo-keys-event").
  settings::Emitter& emitter;
  // A task on the asynchronous runtime that nobody waits for.
  std::function<void(std::function<void()>)> spawn;
  std::function<void()> tray_sync;
  // Accessibility as the watchdog last saw it: 0 not yet known, 1 trusted, 2 not trusted.
  std::function<std::uint8_t()> ax_trust_state;
  // The running coordinator (null before it starts or after it ended) and the context the
  // binding actions run with (null until the dictation parts exist).
  std::function<std::shared_ptr<transcription_coordinator::TranscriptionCoordinator>()> coordinator;
  std::function<actions::Context*()> context;
  // The system's preference tool; null where the desktop has none.
  platform::ProcessRunner* preference_tool = nullptr;
  // The run's TAP_READY, which the own engine publishes; null: not published.
  std::atomic<bool>* tap_ready = nullptr;
};

}  // namespace shortcut
