#pragma once
// The pet's simulated system: displays, preferences, microphone and camera use, and the
// session's notices, answered from a script. Each notice is delivered to subscribers
// whether or not the pet forwards it.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/av_activity.hpp"
#include "platform/display_identity.hpp"
#include "platform/pet_system.hpp"
#include "platform/preferences.hpp"
#include "platform/session_events.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_pet_window.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

class SimDisplayIdentity final : public DisplayIdentity {
 public:
  explicit SimDisplayIdentity(Recorder& recorder) : recorder_(recorder) {}
  DisplaySet read_display_set() const override;
  void set_display_set(DisplaySet set);

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  DisplaySet set_;
};

class SimPreferences final : public Preferences {
 public:
  std::optional<bool> pref_bool(std::string_view domain, std::string_view key) const override;
  std::optional<double> dock_number(std::string_view key) const override;
  std::optional<std::string> dock_text(std::string_view key) const override;

  // "<domain>/<key>"; absent removes it.
  void set_bool(const std::string& domain, const std::string& key, std::optional<bool> value);
  void set_dock_number(const std::string& key, std::optional<double> value);
  void set_dock_text(const std::string& key, std::optional<std::string> value);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool> bools_;
  std::map<std::string, double> numbers_;
  std::map<std::string, std::string> texts_;
};

class SimAvActivity final : public AvActivity {
 public:
  explicit SimAvActivity(Recorder& recorder) : recorder_(recorder) {}
  bool process_list_supported() const override { return process_list_.load(); }
  bool mic_in_use() const override;
  std::vector<std::uint32_t> camera_devices() const override;
  bool camera_in_use(std::uint32_t device) const override;
  Subscription watch(Listener listener) override;

  void set_process_list_supported(bool supported) { process_list_ = supported; }
  // Another process records (with a process list), or any input device runs (without).
  void set_mic_in_use(bool in_use);
  // The cameras and which of them run; notifies the watchers.
  void set_cameras(std::vector<std::uint32_t> devices, std::vector<std::uint32_t> running);
  // Watches in effect now.
  std::size_t watchers() const;

 private:
  Recorder& recorder_;
  std::atomic<bool> process_list_{true};
  mutable std::mutex mutex_;
  bool mic_ = false;
  std::vector<std::uint32_t> cameras_;
  std::vector<std::uint32_t> running_;
  Subscribers<> list_changed_;
  Subscribers<> running_changed_;
  std::shared_ptr<std::atomic<std::size_t>> watchers_ = std::make_shared<std::atomic<std::size_t>>(0);
};

class SimSessionEvents final : public SessionEvents {
 public:
  std::optional<bool> reduce_motion() const override;
  Subscription subscribe(std::function<void(const SessionEvent&)> fn) override;

  void set_reduce_motion(std::optional<bool> on);
  // Delivers the notice to every subscriber on the calling thread.
  void post(const SessionEvent& event) const;

 private:
  mutable std::mutex mutex_;
  std::optional<bool> reduce_motion_ = false;
  Subscribers<const SessionEvent&> subscribers_;
};

struct SimPetSystem {
  // The walk timer ticks on `clock` through `loop`.
  SimPetSystem(Recorder& recorder, AppLoop& loop, utils::Clock& clock)
      : displays(recorder), av(recorder), mouse(recorder), timers(recorder, loop, clock) {}
  PetSystem facilities() { return {displays, preferences, av, session, mouse, timers, compositing}; }

  SimDisplayIdentity displays;
  SimPreferences preferences;
  SimAvActivity av;
  SimSessionEvents session;
  SimMouseMonitor mouse;
  SimMainLoopTimers timers;
  SimCompositing compositing;
};

}  // namespace platform::sim
