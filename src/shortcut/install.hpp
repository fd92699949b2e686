#pragma once
// The shortcut subsystem in the running app: the dictation's view of it and its commands
// in the dispatch.
#include <memory>

#include "actions/shortcuts.hpp"
#include "shortcut/deps.hpp"

namespace bridge {
class Dispatcher;
}

namespace shortcut {

class Shortcuts;

// What the dictation actions use of the subsystem; `shortcuts` is borrowed for its life.
std::unique_ptr<actions::Shortcuts> dictation_shortcuts(Shortcuts& shortcuts);

// The hotkey and binding commands.
void install_handlers(bridge::Dispatcher& dispatcher, Shortcuts& shortcuts);

}  // namespace shortcut
