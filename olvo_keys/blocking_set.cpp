#include "olvo_keys/blocking_set.hpp"

namespace olvo_keys {

void BlockingSet::insert(const Hotkey& hotkey) {
  std::lock_guard lock(mutex_);
  hotkeys_.insert(hotkey);
  if (observer_) observer_(snapshot_locked());
}

void BlockingSet::erase(const Hotkey& hotkey) {
  std::lock_guard lock(mutex_);
  hotkeys_.erase(hotkey);
  if (observer_) observer_(snapshot_locked());
}

bool BlockingSet::matches(Modifiers current, std::optional<Key> key) const {
  std::lock_guard lock(mutex_);
  for (const auto& hotkey : hotkeys_) {
    if (hotkey.key == key && modifiers_match(hotkey.modifiers, current)) return true;
  }
  return false;
}

std::vector<Hotkey> BlockingSet::snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_locked();
}

void BlockingSet::set_observer(std::function<void(const std::vector<Hotkey>&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
  if (observer_) observer_(snapshot_locked());
}

std::vector<Hotkey> BlockingSet::snapshot_locked() const {
  return {hotkeys_.begin(), hotkeys_.end()};
}

}  // namespace olvo_keys
