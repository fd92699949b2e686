#pragma once
// The one place where the command groups of the running app join the dispatch.
namespace framework {
class App;
}

namespace lib {

struct CoreDeps;

// Set-up, after core initialisation: builds the command objects over the app's own
// (settings store, recording manager, update checks, dictation context), keeps them for
// the run and installs every group into the dispatcher registered in the state
// container. Without a registered dispatcher nothing is installed. Main thread, once,
// before the first invoke is served.
void install_command_handlers(framework::App& app, CoreDeps& deps);

}  // namespace lib
