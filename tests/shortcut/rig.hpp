#pragma once
// The shortcut subsystem over a real settings file, the simulated event hub and global
// shortcuts, a real coordinator whose decisions are recorded, and scripted secure input.
// The own engine's manager threads run on the real clock; every wait for them is bounded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chord/chord.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_services.hpp"
#include "platform/sim/sim_system.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace shortcut_test {

inline constexpr auto FAILURE_BOUND = std::chrono::seconds(10);

// Waits (bounded) until `done` holds; answers whether it did.
bool eventually(const std::function<bool()>& done);

class ScriptedSecureInput final : public shortcut::SecureInput {
 public:
  bool enabled() override { return on.load(); }
  void set_cancel_active(bool active) override { cancel_active.store(active); }
  bool sustained() override { return sustained_on.load(); }
  bool block_recorder() override { return recorder_blocked.exchange(true); }
  void reconcile_fallback() override { ++reconciles; }
  void spawn_reconcile() override { ++spawned_reconciles; }
  void emit_changed() override { ++changed_emits; }

  std::atomic<bool> on{false};
  std::atomic<bool> sustained_on{false};
  std::atomic<bool> cancel_active{false};
  std::atomic<bool> recorder_blocked{false};
  std::atomic<int> reconciles{0};
  std::atomic<int> spawned_reconciles{0};
  std::atomic<int> changed_emits{0};
};

// The coordinator's decisions, as "start <binding> <shortcut>" / "stop <binding>".
class RecordingDispatcher final : public transcription_coordinator::Dispatcher {
 public:
  bool start(const std::string& binding, const std::string& shortcut) override;
  bool stop(const std::string& binding, const std::string& shortcut, transcription_coordinator::Instant) override;
  bool is_recording() override { return recording_.load(); }
  void chord_cancel() override {}
  void emit_overlay_lock(bool) override {}
  void idle() override {}
  std::vector<std::string> decisions() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> decisions_;
  std::atomic<bool> recording_{false};
};

// Detached tasks of the subsystem on threads of their own, joined by drain().
class Tasks {
 public:
  ~Tasks() { drain(); }
  void spawn(std::function<void()> task);
  void drain();

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

struct Rig {
  explicit Rig(settings::KeyboardImplementation implementation = settings::KeyboardImplementation::OlvoKeys);
  ~Rig();

  // One physical action on the session: "+option_right" presses, "-option_right"
  // releases. Answers whether the frontmost application saw it.
  bool key(const std::string& action);
  bool keys(const std::vector<std::string>& actions);
  shortcut::Deps deps();
  settings::AppSettings stored() { return env.store.get_settings(); }
  std::string current(const std::string& id) { return stored().bindings.at(id).current_binding; }
  void set_binding(const std::string& id, const std::string& text);
  // Waits (bounded) until the coordinator made `n` decisions; answers them.
  std::vector<std::string> decisions(std::size_t n);

  settings_test::Env env;
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimEventHub hub{recorder};
  platform::sim::SimShortcuts global{recorder};
  platform::sim::SimPermissions permissions{recorder};
  ScriptedSecureInput secure;
  test_support::RecordingEmitter emitter;
  Tasks tasks;
  std::atomic<std::uint8_t> trust{1};
  // The engine's TAP_READY; starts true so that an engine that cannot start is seen
  // clearing it.
  std::atomic<bool> tap_ready{true};
  int tray_syncs = 0;
  RecordingDispatcher dispatcher;
  chord::Detector chord{nullptr};
  std::shared_ptr<transcription_coordinator::TranscriptionCoordinator> coordinator;
  std::function<actions::Context*()> context = [] { return nullptr; };
  std::unique_ptr<shortcut::Shortcuts> shortcuts;
};

}  // namespace shortcut_test
