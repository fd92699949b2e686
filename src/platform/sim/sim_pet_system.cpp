/*
 * Holds scripted answers for displays, preferences, camera and microphone use and session notices,
 * each class guarding its values with its own mutex. Setters store a value that later queries
 * return. The microphone and camera setters also notify watchers, after releasing the lock, so a
 * listener can query the new state from inside its callback.
 */
#include "platform/sim/sim_pet_system.hpp"

#include <algorithm>

namespace platform::sim {

DisplaySet SimDisplayIdentity::read_display_set() const {
  (void)recorder_.record("displays.read_display_set");
  std::lock_guard lock(mutex_);
  return set_;
}

void SimDisplayIdentity::set_display_set(DisplaySet set) {
  std::lock_guard lock(mutex_);
  set_ = std::move(set);
}

std::optional<bool> SimPreferences::pref_bool(std::string_view domain, std::string_view key) const {
  std::lock_guard lock(mutex_);
  // Domain and key are joined as set_bool joins them; the two must stay in step or stored values
  // will not be found.
  auto found = bools_.find(std::string(domain) + "/" + std::string(key));
  if (found == bools_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> SimPreferences::dock_number(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = numbers_.find(std::string(key));
  if (found == numbers_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SimPreferences::dock_text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = texts_.find(std::string(key));
  if (found == texts_.end()) return std::nullopt;
  return found->second;
}

namespace {
// The caller holds the lock that guards map. An absent value removes the key, so the next query
// answers nullopt; removing a key that is not there does nothing.
template <typename Map, typename Value>
void set_or_erase(Map& map, const std::string& key, std::optional<Value> value) {
  if (value) {
    map.insert_or_assign(key, std::move(*value));
  } else {
    map.erase(key);
  }
}
}  // namespace

void SimPreferences::set_bool(const std::string& domain, const std::string& key, std::optional<bool> value) {
  std::lock_guard lock(mutex_);
  set_or_erase(bools_, domain + "/" + key, value);
}

void SimPreferences::set_dock_number(const std::string& key, std::optional<double> value) {
  std::lock_guard lock(mutex_);
  set_or_erase(numbers_, key, value);
}

void SimPreferences::set_dock_text(const std::string& key, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  set_or_erase(texts_, key, std::move(value));
}

bool SimAvActivity::mic_in_use() const {
  (void)recorder_.record("av.mic_in_use");
  std::lock_guard lock(mutex_);
  return mic_;
}

std::vector<std::uint32_t> SimAvActivity::camera_devices() const {
  std::lock_guard lock(mutex_);
  return cameras_;
}

bool SimAvActivity::camera_in_use(std::uint32_t device) const {
  std::lock_guard lock(mutex_);
  // Looks only at the running list, so a device listed there counts as in use even when
  // camera_devices does not name it.
  return std::ranges::find(running_, device) != running_.end();
}

// Joins two registrations into one Subscription whose cleanup resets both and lowers the watcher
// count. The counter is captured as a shared pointer, so it stays valid for a cleanup that runs
// after this object is gone.
Subscription SimAvActivity::watch(Listener listener) {
  (void)recorder_.record("av.watch");
  auto lists = list_changed_.add(std::move(listener.list_changed));
  auto running = running_changed_.add(std::move(listener.running_changed));
  ++*watchers_;
  return Subscription([lists = std::make_shared<Subscription>(std::move(lists)),
                       running = std::make_shared<Subscription>(std::move(running)), count = watchers_] {
    lists->reset();
    running->reset();
    --*count;
  });
}

void SimAvActivity::set_mic_in_use(bool in_use) {
  {
    std::lock_guard lock(mutex_);
    mic_ = in_use;
  }
  // Sent on each call, even when the value stays the same.
  running_changed_.notify();
}

void SimAvActivity::set_cameras(std::vector<std::uint32_t> devices, std::vector<std::uint32_t> running) {
  bool list_changed = false;
  {
    std::lock_guard lock(mutex_);
    // Must be compared before devices is moved from. Order matters: going from {1, 2} to {2, 1}
    // counts as a changed list.
    list_changed = devices != cameras_;
    cameras_ = std::move(devices);
    running_ = std::move(running);
  }
  // The list notice goes out before the running notice, and both after the two lists are stored,
  // so a listener never sees one list without the other.
  if (list_changed) list_changed_.notify();
  running_changed_.notify();
}

std::size_t SimAvActivity::watchers() const { return watchers_->load(); }

std::optional<bool> SimSessionEvents::reduce_motion() const {
  std::lock_guard lock(mutex_);
  return reduce_motion_;
}

Subscription SimSessionEvents::subscribe(std::function<void(const SessionEvent&)> fn) {
  return subscribers_.add(std::move(fn));
}

// Stores the answer without telling subscribers; a test that wants a notice delivers it through
// post.
void SimSessionEvents::set_reduce_motion(std::optional<bool> on) {
  std::lock_guard lock(mutex_);
  reduce_motion_ = on;
}

void SimSessionEvents::post(const SessionEvent& event) const { subscribers_.notify(event); }

}  // namespace platform::sim
