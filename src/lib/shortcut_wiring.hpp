#pragma once
// The shortcut subsystem of the running app, created on first use over the app's
// facilities, settings store and runtime.
#include <memory>

namespace framework {
class App;
}
namespace shortcut {
class Shortcuts;
}

namespace lib {

struct CoreDeps;

// Any thread, after the build; the first call creates it.
shortcut::Shortcuts& app_shortcuts(framework::App& app, CoreDeps& deps);
// The subsystem app_shortcuts created; null before. Any thread.
std::shared_ptr<shortcut::Shortcuts> installed_shortcuts(framework::App& app);

}  // namespace lib
