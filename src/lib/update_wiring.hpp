#pragma once
// The update checks of the running app: the checks themselves, the tray's view of a
// ready update and the two update threads (six-hourly ticker, restart watcher).
#include <atomic>

namespace framework {
class App;
}
namespace update_checks {
class UpdateChecks;
}
namespace utils {
class Clock;
}

namespace lib {

// Builds the checks, registers them for the run and starts both threads on `clock`; exit
// stops and joins the threads. The restart watcher reads `update_downloaded` (the run's
// UPDATE_DOWNLOADED, borrowed for the run). Main thread, set-up, once.
void start_update_checks(framework::App& app, utils::Clock& clock, std::atomic<bool>& update_downloaded);

// The checks start_update_checks registered; null before it ran.
update_checks::UpdateChecks* update_checks_of(framework::App& app);

}  // namespace lib
