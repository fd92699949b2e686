#pragma once
// Simulated machine facts, answered from a script: permissions, login items, idle time,
// power and paths.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/idle_time.hpp"
#include "platform/login_items.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/power.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

// Status reads are not logged, only the two requests are. Microphone and accessibility changes
// have separate watcher lists, so a change to one does not wake the other's followers.
class SimPermissions final : public Permissions {
 public:
  explicit SimPermissions(Recorder& recorder) : recorder_(recorder) {}
  MicStatus microphone_status() const override { return mic_.load(); }
  void request_microphone() override;
  bool accessibility_trusted() const override { return trusted_.load(); }
  // Logs the request and leaves the grant alone; unlike a microphone request it has no scripted
  // answer, so the test must call set_accessibility_trusted() itself.
  void request_accessibility() override { recorder_.record("permissions.request_accessibility"); }
  bool input_monitoring_granted() const override { return input_monitoring_.load(); }
  std::optional<Subscription> watch_microphone(std::function<void()> changed) override {
    return mic_watchers_.add(std::move(changed));
  }
  // Each change of the grant made through set_accessibility_trusted wakes the watchers.
  std::optional<Subscription> watch_accessibility(std::function<void()> changed) override {
    return trust_watchers_.add(std::move(changed));
  }

  // A change tells the microphone watchers on the calling thread.
  void set_microphone(MicStatus status);
  // What a request turns a not-determined status into.
  void set_microphone_answer(MicStatus status) { mic_answer_ = status; }
  void set_accessibility_trusted(bool trusted) {
    if (trusted_.exchange(trusted) != trusted) trust_watchers_.notify();
  }
  // No watcher list exists for this grant, so a change is seen only at the next read.
  void set_input_monitoring(bool granted) { input_monitoring_ = granted; }

 private:
  // Held by reference, so the recorder must outlive this object.
  Recorder& recorder_;
  // Everything starts out granted; a test of the prompt has to set NotDetermined first.
  std::atomic<MicStatus> mic_{MicStatus::Authorised};
  std::atomic<MicStatus> mic_answer_{MicStatus::Authorised};
  std::atomic<bool> trusted_{true};
  std::atomic<bool> input_monitoring_{true};
  Subscribers<> mic_watchers_;
  Subscribers<> trust_watchers_;
};

// Registering and unregistering move one status that status() reports and set_status() can
// overwrite. Availability is an independent flag: turning it off does not make the other calls
// fail.
class SimLoginItems final : public LoginItems {
 public:
  explicit SimLoginItems(Recorder& recorder) : recorder_(recorder) {}
  bool service_available() const override { return available_.load(); }
  PResult<LoginItemStatus> status() const override;
  PResult<void> register_app() override;
  PResult<void> unregister_app() override;
  PResult<void> open_settings() override;
  bool launched_at_login() const override { return launched_at_login_.load(); }

  void set_service_available(bool available) { available_ = available; }
  void set_status(LoginItemStatus status);
  // The status a successful registration leaves (Enabled unless the user has switched
  // the app off in Login Items, when it stays RequiresApproval).
  void set_registers_as(LoginItemStatus status);
  void set_launched_at_login(bool launched) { launched_at_login_ = launched; }

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  LoginItemStatus status_ = LoginItemStatus::NotRegistered;
  // Kept apart from the current status, so changing it affects the next register_app() and not
  // what status() says now.
  LoginItemStatus registers_as_ = LoginItemStatus::Enabled;
  std::atomic<bool> available_{true};
  std::atomic<bool> launched_at_login_{false};
};

// The value stands still until a test sets it; it neither grows with time nor resets on input.
class SimIdleTime final : public IdleTime {
 public:
  double seconds_since_input() const override { return seconds_.load(); }
  void set_seconds(double seconds) { seconds_ = seconds; }

 private:
  std::atomic<double> seconds_{0.0};
};

class SimPower final : public Power {
 public:
  PowerReport report() const override;
  Subscription subscribe(std::function<void()> fn) override;
  // Main thread: changes the report and tells the subscribers.
  void set_report(PowerReport report);

 private:
  // Guards the report alone; the subscriber list is used without holding it.
  mutable std::mutex mutex_;
  PowerReport report_;
  Subscribers<> subscribers_;
};

// Home is optional so that a test can run without one. Both paths can be replaced later, and
// callers receive copies, so a path fetched earlier does not follow the change.
class SimPaths final : public Paths {
 public:
  SimPaths(std::optional<std::filesystem::path> home, std::filesystem::path executable)
      : home_(std::move(home)), executable_(std::move(executable)) {}
  std::optional<std::filesystem::path> home() const override;
  std::filesystem::path executable() const override;
  void set_home(std::optional<std::filesystem::path> home);
  void set_executable(std::filesystem::path executable);

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> home_;
  std::filesystem::path executable_;
};

}  // namespace platform::sim
