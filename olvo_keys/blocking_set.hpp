#pragma once
// The hotkeys whose keystrokes the keyboard listener swallows. Shared by the hotkey
// manager (which fills it as hotkeys are registered) and the listener's tap callback (which
// consults it for every event). Thread-safe.
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "olvo_keys/types/hotkey.hpp"

namespace olvo_keys {

class BlockingSet {
 public:
  void insert(const Hotkey& hotkey);
  void erase(const Hotkey& hotkey);
  // Some hotkey of the set has this key (an absent key equals only an absent key) and its
  // modifiers match the current ones by the side rule.
  bool matches(Modifiers current, std::optional<Key> key) const;
  std::vector<Hotkey> snapshot() const;
  // Called with the whole set after every change, one call at a time in the order of the
  // changes, outside the set's lock: it may wait for the tap thread, whose callback
  // consults the set. insert and erase return once it has returned. Empty function: none.
  void set_observer(std::function<void(const std::vector<Hotkey>&)> observer);

 private:
  std::vector<Hotkey> snapshot_locked() const;
  template <typename Change>
  void change(Change&& change);

  // Taken before mutex_, never after it: serialises the changes and their observer calls.
  std::mutex change_mutex_;
  mutable std::mutex mutex_;
  std::unordered_set<Hotkey, HotkeyHash> hotkeys_;
  std::function<void(const std::vector<Hotkey>&)> observer_;
};

}  // namespace olvo_keys
