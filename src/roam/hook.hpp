#pragma once
// The coding-agent signal folder: agents create a marker file named "done" or
// "needs_you" in it; a watcher thread wakes the pet thread, which empties the folder and
// raises the flags it found.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "roam/brain/types.hpp"

namespace roam::hook {

// Lists the folder and removes every entry (folders with their content; links as links);
// answers the markers found in listing order. A folder that cannot be listed, or a path
// that is not a real folder, gives nothing. Removal errors are ignored.
std::vector<brain::Flag> drain_hook_folder(const std::filesystem::path& folder);

// The watcher thread "mirn-pet-signal" on one folder. It calls `on_change` (which only
// posts) whenever an entry is added or removed, and ends by itself when the folder is
// deleted or moved away. The owner's destructor stops and joins it.
class SignalWatcher {
 public:
  // Absent when the folder cannot be watched or the thread cannot start.
  static std::unique_ptr<SignalWatcher> start(const std::filesystem::path& folder, std::function<void()> on_change);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // False once the thread ended (the folder went away).
  bool alive() const { return alive_->load(); }

 private:
  SignalWatcher(int inotify_fd, int stop_fd);
  int inotify_fd_;
  int stop_fd_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::thread thread_;
};

// Keeps the folder (mode 0700) and its watcher in step with `wanted`. Wanted: a live
// watcher on a real folder stays; otherwise anything in the folder's place that is not a
// real folder is removed, the folder made, emptied without raising flags and watched.
// Not wanted: the watcher stops and the folder goes (a link as a link).
void keep_hook_folder(std::unique_ptr<SignalWatcher>& watcher, const std::filesystem::path& folder, bool wanted,
                      const std::function<void()>& on_change);

}  // namespace roam::hook
