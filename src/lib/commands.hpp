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

// The UI reports a downloaded update (set_update_downloaded); the restart watcher reads it.
extern std::atomic<bool> UPDATE_DOWNLOADED;

// The dispatch with the commands it answers itself; asynchronous commands run on `rt`
// (default: the process runtime). The command groups join at set-up
// (install_command_handlers).
std::shared_ptr<bridge::Dispatcher> make_dispatcher();
std::shared_ptr<bridge::Dispatcher> make_dispatcher(runtime::Runtime& rt);

}  // namespace lib
