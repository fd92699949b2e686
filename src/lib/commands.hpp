#pragma once
// The command dispatch of the running app. A command whose group is not in the app
// answers "not_implemented".
#include <atomic>
#include <memory>

namespace bridge {
class Dispatcher;
}
namespace runtime {
class Runtime;
}

namespace lib {

// The dispatch with the commands it answers itself; asynchronous commands run on `rt`
// (default: the process runtime). The UI's report of a downloaded update
// (set_update_downloaded) goes to `update_downloaded`, the run's UPDATE_DOWNLOADED that the
// restart watcher reads; it is borrowed for the dispatch's life. The command groups join
// at set-up (install_command_handlers).
std::shared_ptr<bridge::Dispatcher> make_dispatcher(std::atomic<bool>& update_downloaded);
std::shared_ptr<bridge::Dispatcher> make_dispatcher(runtime::Runtime& rt, std::atomic<bool>& update_downloaded);

}  // namespace lib
