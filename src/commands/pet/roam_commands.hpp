#pragma once
// The roaming pet's commands from the pages: the gestures on the pet (click, drag, bubble,
// note), the settings change, and the summon with the overlay's receipt.
#include <functional>
#include <vector>

#include "platform/geometry.hpp"
#include "roam/gestures.hpp"
#include "roam/summon.hpp"
#include "runtime/runtime.hpp"

namespace bridge {
class Dispatcher;
}

namespace commands::pet {

struct RoamCommandDeps {
  runtime::Runtime& rt;
  roam::GestureDeps gestures;
  roam::summon::SummonDeps summon;
  // Main thread: where the overlay page draws the pet, for the panel's input region.
  std::function<void(std::vector<platform::Rect>)> shape_panel;
};

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_roam_commands(bridge::Dispatcher& dispatcher, const RoamCommandDeps& deps);

}  // namespace commands::pet
