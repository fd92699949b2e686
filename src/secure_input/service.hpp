#pragma once
// Secure keyboard entry in the running app: the shared state, what the module reaches
// outside itself, the status record and its event, and the monitor thread that samples
// the flag every second.
#include <functional>
#include <memory>
#include <thread>

#include "secure_input/state.hpp"
#include "utils/stop_flag.hpp"

namespace platform {
class SecureInput;
class ProcessRunner;
}  // namespace platform
namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace secure_input {

class ShadowRegistrar;

struct Host {
  platform::SecureInput& secure_input;
  platform::ProcessRunner& processes;
  utils::Clock& clock;
  settings::Emitter& emitter;  // "secure-input-changed" to every window
  std::function<void()> tray_sync;
  settings::SettingsStore& store;
  // The shortcut side of the shadows; null while the app has no shortcut engine.
  std::shared_ptr<ShadowRegistrar> shadows;
  // Runs a detached job on the asynchronous runtime.
  std::function<void(std::function<void()>)> spawn;
};

// One for the run; every function below takes it. Destroying it stops the monitor.
class SecureInputService {
 public:
  explicit SecureInputService(Host host) : host_(std::move(host)) {}
  ~SecureInputService() { stop_monitor(); }
  SecureInputService(const SecureInputService&) = delete;
  SecureInputService& operator=(const SecureInputService&) = delete;

  SecureInputState& state() { return state_; }
  Host& host() { return host_; }

  // Starts the monitor thread unless it was started before. Any thread.
  void start_monitor();
  // Ends the monitor thread and waits for it (at exit).
  void stop_monitor();

 private:
  SecureInputState state_;
  Host host_;
  utils::StopFlag stop_;
  std::thread monitor_;
};

// A snapshot with a fresh check of the flag. Any thread.
SecureInputStatus read_secure_input_state(SecureInputService& service);
// The snapshot as "secure-input-changed"; a failed emit is logged.
void emit_changed(SecureInputService& service);

// One sample of the monitor: reads the flag and moves the stretch on. Monitor thread.
void sample_once(SecureInputService& service);
// The monitor thread's body: a sample every second, the first after one second. Where
// the platform tells of each change of secure entry, it samples on each instead while
// entry is off, and every second only while it is on.
void monitor_loop(SecureInputService& service, utils::StopFlag& stop);

}  // namespace secure_input
