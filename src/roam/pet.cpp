/*
 * Keeps the observers' sender and the live marker's path, each set once and guarded by its own
 * mutex.
 */
#include "roam/pet.hpp"

#include <system_error>

namespace roam {

void ObserverGate::set_sender(RoamSender sender) {
  std::lock_guard lock(mutex_);
  if (!sender_) sender_.emplace(std::move(sender));
}

void ObserverGate::post(RoamMsg message) {
  if (!listening_.load()) return;
  std::lock_guard lock(mutex_);
  if (sender_) (void)sender_->send(std::move(message));
}

void Pet::set_live_marker(std::filesystem::path path) {
  std::lock_guard lock(marker_mutex_);
  if (!live_marker_) live_marker_ = std::move(path);
}

void Pet::remove_live_marker() {
  std::lock_guard lock(marker_mutex_);
  if (!live_marker_) return;
  // With an error code, a delete that fails does not throw.
  std::error_code ec;
  std::filesystem::remove(*live_marker_, ec);
}

}  // namespace roam
