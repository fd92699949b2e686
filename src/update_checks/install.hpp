#pragma once
// The update checks of the running app: the checks themselves, the tray's view of a
// ready update and the two update threads (six-hourly ticker, restart watcher).
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace framework {
class App;
}
namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings
namespace utils {
class Clock;
}

namespace update_checks {

class UpdateChecks;

struct InstallDeps {
  settings::SettingsStore& store;
  settings::Emitter& emitter;
  // The threads' clock.
  utils::Clock& clock;
  // The run's UPDATE_DOWNLOADED, which the restart watcher reads; borrowed for the run.
  std::atomic<bool>& update_downloaded;
  // The tray's update line (tray::UPDATE_READY) and its dictation-in-progress flag
  // (tray::BUSY). The tray is built after the threads start: until then nothing is busy.
  std::function<void(std::optional<std::string>)> set_tray_update_ready;
  std::function<bool()> tray_busy;
  std::function<void(const std::string& body)> notify;
};

// Builds the checks and starts both threads; exit stops and joins the threads. Answers the
// checks, held for as long as the answer is kept. Main thread, set-up, once.
std::shared_ptr<UpdateChecks> install(framework::App& app, InstallDeps deps);

}  // namespace update_checks
