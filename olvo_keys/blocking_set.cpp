/*
 * Applies each change to the hotkey set under one lock and reports the resulting copy to the
 * observer under another. Lookups take only the inner lock, so they can proceed while an observer
 * call is still running.
 */
#include "olvo_keys/blocking_set.hpp"

namespace olvo_keys {

template <typename Change>
void BlockingSet::change(Change&& change) {
  std::lock_guard changing(change_mutex_);
  std::vector<Hotkey> now;
  {
    std::lock_guard lock(mutex_);
    change(hotkeys_);
    if (!observer_) return;
    now = snapshot_locked();
  }
  // Read without mutex_, which is sound because set_observer replaces the function only while
  // holding change_mutex_.
  observer_(now);
}

void BlockingSet::insert(const Hotkey& hotkey) {
  change([&](auto& hotkeys) { hotkeys.insert(hotkey); });
}

void BlockingSet::erase(const Hotkey& hotkey) {
  change([&](auto& hotkeys) { hotkeys.erase(hotkey); });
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
  std::lock_guard changing(change_mutex_);
  std::vector<Hotkey> now;
  {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
    now = snapshot_locked();
  }
  // A new observer receives the current set at once instead of waiting for the next change.
  if (observer_) observer_(now);
}

std::vector<Hotkey> BlockingSet::snapshot_locked() const {
  return {hotkeys_.begin(), hotkeys_.end()};
}

}  // namespace olvo_keys
