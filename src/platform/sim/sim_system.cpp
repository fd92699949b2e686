/*
 * Serves machine facts from values a test sets, and lets a few app requests change them: a
 * microphone prompt resolves to its scripted answer, and login registration moves to its scripted
 * status. Setters that have watchers store the new value first and notify afterwards, so a watcher
 * reads the new state.
 */
#include "platform/sim/sim_system.hpp"

namespace platform::sim {

void SimPermissions::request_microphone() {
  recorder_.record("permissions.request_microphone");
  // Only an undecided status takes the scripted answer; once it is Authorised or otherwise
  // settled, further requests are logged and change nothing.
  if (mic_.load() == MicStatus::NotDetermined) set_microphone(mic_answer_.load());
}

void SimPermissions::set_microphone(MicStatus status) {
  // The exchange yields the old value in one atomic step, so setting the same status again wakes
  // nobody.
  if (mic_.exchange(status) != status) mic_watchers_.notify();
}

PResult<LoginItemStatus> SimLoginItems::status() const {
  if (auto error = recorder_.record("login_items.status")) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  return status_;
}

PResult<void> SimLoginItems::register_app() {
  if (auto error = recorder_.record("login_items.register")) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  // The outcome is scripted, so a successful call can still leave a status other than Enabled.
  status_ = registers_as_;
  return {};
}

PResult<void> SimLoginItems::unregister_app() {
  if (auto error = recorder_.record("login_items.unregister")) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  status_ = LoginItemStatus::NotRegistered;
  return {};
}

PResult<void> SimLoginItems::open_settings() {
  if (auto error = recorder_.record("login_items.open_settings")) return std::unexpected(*error);
  return {};
}

void SimLoginItems::set_status(LoginItemStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void SimLoginItems::set_registers_as(LoginItemStatus status) {
  std::lock_guard lock(mutex_);
  registers_as_ = status;
}

PowerReport SimPower::report() const {
  std::lock_guard lock(mutex_);
  return report_;
}

Subscription SimPower::subscribe(std::function<void()> fn) {
  return subscribers_.add(std::move(fn));
}

void SimPower::set_report(PowerReport report) {
  {
    std::lock_guard lock(mutex_);
    report_ = report;
  }
  // Sent without the lock so subscribers can call report(), and sent even when the new report
  // equals the old one.
  subscribers_.notify();
}

std::optional<std::filesystem::path> SimPaths::home() const {
  std::lock_guard lock(mutex_);
  return home_;
}

std::filesystem::path SimPaths::executable() const {
  std::lock_guard lock(mutex_);
  return executable_;
}

void SimPaths::set_home(std::optional<std::filesystem::path> home) {
  std::lock_guard lock(mutex_);
  home_ = std::move(home);
}

void SimPaths::set_executable(std::filesystem::path executable) {
  std::lock_guard lock(mutex_);
  executable_ = std::move(executable);
}

}  // namespace platform::sim
