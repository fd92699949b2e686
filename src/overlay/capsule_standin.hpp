#pragma once
// STAND-IN until the overlay subsystem lands (delete it with the change that installs
// the real capsule): the capsule page's show, hide and ready events and the tray state,
// without placing or folding the panel.
#include <memory>

#include "actions/capsule.hpp"
#include "utils/clock.hpp"

namespace actions {
struct DictationState;
}
namespace framework {
class App;
}

namespace overlay {

// The capsule part of the dictation context. Borrows the app, the clock (the delayed
// hide) and the dictation's state (the ready event's gate) for its life.
std::unique_ptr<actions::Capsule> install_dictation_capsule(framework::App& app, utils::Clock& clock,
                                                            actions::DictationState& state);

}  // namespace overlay
