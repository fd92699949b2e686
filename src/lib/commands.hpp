#pragma once
// The command dispatch of the running app, with the handlers that exist so far; every
// other command answers "not_implemented" until its subsystem registers its own.
#include <atomic>
#include <memory>

namespace bridge {
class Dispatcher;
}

namespace lib {

// The UI reports a downloaded update (set_update_downloaded); the restart watcher reads it.
extern std::atomic<bool> UPDATE_DOWNLOADED;

std::unique_ptr<bridge::Dispatcher> make_dispatcher();

}  // namespace lib
