#pragma once
// The shortcut subsystem in the running app: its object for the run, the dictation's view
// of it, and its commands in the dispatch.
#include <memory>

#include "actions/shortcuts.hpp"
#include "shortcut/deps.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class StateContainer;
}

namespace shortcut {

class Shortcuts;

// Creates the subsystem and registers it in `state`; the first one stays when called twice.
std::shared_ptr<Shortcuts> install(framework::StateContainer& state, Deps deps);
std::shared_ptr<Shortcuts> installed(framework::StateContainer& state);

// What the dictation actions use of the subsystem; `shortcuts` is borrowed for its life.
std::unique_ptr<actions::Shortcuts> dictation_shortcuts(Shortcuts& shortcuts);

// The hotkey and binding commands.
void install_handlers(bridge::Dispatcher& dispatcher, Shortcuts& shortcuts);

}  // namespace shortcut
