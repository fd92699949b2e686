#pragma once
// STAND-IN until the shortcut subsystem lands (delete it with the change that installs
// the real handler): the shortcut handler's routing of a binding's press and release.
// The engine itself (registered bindings, the cancel key, the modifier state, hotkey
// parsing) is missing: no binding is registered, so only the in-window try reaches here.
#include <functional>
#include <memory>

#include "actions/shortcuts.hpp"

namespace actions {
struct Context;
}
namespace framework {
class App;
}

namespace shortcut {

// The shortcut part of the dictation context. `context` answers the context the
// handler's actions run with (built after this part); the app is borrowed for its life.
std::unique_ptr<actions::Shortcuts> install_dictation_shortcuts(framework::App& app,
                                                                std::function<actions::Context&()> context);

}  // namespace shortcut
