/*
 * Drives the shortcut subsystem with simulated key events and collects what the coordinator
 * decides. A key action is turned into a physical key and fed to the event hub and then to the
 * global shortcuts; resulting decisions land in the dispatcher's list, which the tests poll with a
 * time limit. The subsystem's callbacks point back into the rig, so the rig has to outlive it, and
 * its detached tasks are joined on both sides of the teardown. Lists shared between threads are
 * guarded by a mutex.
 */
#include "rig.hpp"

#include <stdexcept>

#include "olvo_keys/physical_key.hpp"
#include "utils/clock.hpp"

namespace shortcut_test {

// The condition is tested before the deadline, so it is evaluated at least once. The steady clock
// keeps changes of the system time from stretching or cutting the wait.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + FAILURE_BOUND;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

bool RecordingDispatcher::start(const std::string& binding, const std::string& shortcut) {
  std::lock_guard lock(mutex_);
  decisions_.push_back("start " + binding + " " + shortcut);
  recording_ = true;
  return true;
}

bool RecordingDispatcher::stop(const std::string& binding, const std::string&, transcription_coordinator::Instant) {
  std::lock_guard lock(mutex_);
  decisions_.push_back("stop " + binding);
  recording_ = false;
  return true;
}

std::vector<std::string> RecordingDispatcher::decisions() const {
  std::lock_guard lock(mutex_);
  return decisions_;
}

void Tasks::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(task));
}

// Joins outside the lock, because a running task may itself call spawn and would otherwise block
// forever. The loop repeats until a round finds no thread, which catches tasks spawned by those
// just joined.
void Tasks::drain() {
  while (true) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

Rig::Rig(settings::KeyboardImplementation implementation) {
  if (implementation != settings::KeyboardImplementation::OlvoKeys) {
    // Has to be stored before the subsystem is built below.
    env.store.update_logged([&](settings::AppSettings& s) { s.keyboard_implementation = implementation; });
  }
  coordinator = std::make_shared<transcription_coordinator::TranscriptionCoordinator>(dispatcher, utils::real_clock(),
                                                                                      chord);
  shortcuts = std::make_unique<shortcut::Shortcuts>(deps());
}

Rig::~Rig() {
  // Tasks may still use the subsystem, so they finish before it is destroyed; the second drain
  // catches any that its destruction spawns.
  tasks.drain();
  shortcuts.reset();
  tasks.drain();
}

// The callbacks read the rig's members when called, so a test can change `trust` or `context`
// after construction.
shortcut::Deps Rig::deps() {
  return shortcut::Deps{
      env.store,
      global,
      olvo_keys::Environment{hub, permissions, utils::real_clock()},
      secure,
      emitter,
      [this](std::function<void()> task) { tasks.spawn(std::move(task)); },
      [this] { ++tray_syncs; },
      [this] { return trust.load(); },
      [this] { return coordinator; },
      [this] { return context(); },
      nullptr,
      &tap_ready,
  };
}

bool Rig::key(const std::string& action) {
  const bool press = action.at(0) == '+';
  auto physical = olvo_keys::physical_key_from_str(action.substr(1));
  if (!physical) throw std::invalid_argument(physical.error().message());
  // The hub goes first, so the combined flags read on the next line already reflect this event.
  auto verdict = press ? hub.press_key(physical->key_code) : hub.release_key(physical->key_code);
  const bool claimed = global.key_changed(physical->key_code, press, hub.combined_flags());
  return verdict == platform::TapVerdict::Pass && !claimed;
}

bool Rig::keys(const std::vector<std::string>& actions) {
  bool all_seen = true;
  // `key(a)` stands on the left so that each action is performed even after one was swallowed; the
  // other way round, && would skip the remaining releases.
  for (const auto& a : actions) all_seen = key(a) && all_seen;
  return all_seen;
}

void Rig::set_binding(const std::string& id, const std::string& text) {
  env.store.update_logged([&](settings::AppSettings& s) { s.bindings[id].current_binding = text; });
}

std::vector<std::string> Rig::decisions(std::size_t n) {
  // A timeout is not reported here: the caller gets whatever has arrived, and its comparison shows
  // what is lacking.
  eventually([&] { return dispatcher.decisions().size() >= n; });
  return dispatcher.decisions();
}

}  // namespace shortcut_test
