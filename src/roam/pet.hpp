#pragma once
// The run's pet: the channel to the pet thread, what it shares with the tray, its
// published status and the few flags other threads read. Start-up creates one per run,
// first of all, so that messages posted during start-up wait for the pet thread; the
// subsystems that talk to the pet borrow it. Every member is safe from any thread.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "roam/channel.hpp"
#include "roam/frames.hpp"
#include "roam/status.hpp"
#include "roam/tray_link.hpp"
#include "roam/wake_watch.hpp"

namespace roam {

// The observers' channel: system notices reach the pet only while it is available.
class ObserverGate {
 public:
  // Hands over the sender once; later calls keep the first.
  void set_sender(RoamSender sender);
  void set_listening(bool on) { listening_.store(on); }
  bool listening() const { return listening_.load(); }
  // Dropped while not listening, before the sender is set and once the pet is gone.
  void post(RoamMsg message);
  // Exchanges the installed flag to true; answers whether it was already set.
  bool mark_installed() { return installed_.exchange(true); }

 private:
  std::atomic<bool> listening_{false};
  std::atomic<bool> installed_{false};
  std::mutex mutex_;
  std::optional<RoamSender> sender_;
};

class Pet {
 public:
  // `start` is the run's clock zero. The channel is open from here on.
  explicit Pet(utils::Clock::Instant start) : link(start) { channel.open(); }
  Pet(const Pet&) = delete;
  Pet& operator=(const Pet&) = delete;

  void send(RoamMsg message) { channel.send(std::move(message)); }

  PetChannel channel;
  TrayLink link;
  StatusSlot status;  // PET_STATUS
  ObserverGate observers;
  // A settings-changed notice about the pet is owed to the main window.
  std::atomic<bool> settings_emit_pending{false};
  // The pet waits for the user's return: the microphone warm watcher posts Wake.
  WakeWatch wake_watch;
  // The window's walk, shared with the main thread (frames.hpp).
  WalkProgress walk_progress;
  PetGeometry geometry;
  WalkTimer walk_timer;  // main thread only

  // LIVE_MARKER_PATH: set once by the pet thread; the run's exit deletes the file.
  void set_live_marker(std::filesystem::path path);
  void remove_live_marker();

 private:
  std::mutex marker_mutex_;
  std::optional<std::filesystem::path> live_marker_;
};

}  // namespace roam
