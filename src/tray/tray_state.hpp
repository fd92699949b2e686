#pragma once
// The tray's activity state as start-up registers it and the cancel resets it. The menu
// model, icons and texts come with the tray subsystem.
#include <atomic>
#include <mutex>

namespace tray {

enum class Activity { Idle = 0, Recording = 1, Transcribing = 2 };

// Shared (std::shared_ptr) through the state container.
struct TrayState {
  std::mutex mutex;
  Activity activity = Activity::Idle;
  // True while recording or transcribing; read by the restart watcher without the lock.
  std::atomic<bool> BUSY{false};
};

inline void set_state(TrayState& state, Activity activity) {
  {
    std::lock_guard lock(state.mutex);
    state.activity = activity;
  }
  state.BUSY.store(activity != Activity::Idle);
}

}  // namespace tray
