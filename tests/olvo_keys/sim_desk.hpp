#pragma once
// A simulated session for the hotkey library: the event hub, Accessibility trust and a
// clock, plus key steps written as shortcut names.
#include <string>
#include <vector>

#include "olvo_keys/environment.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_system.hpp"
#include "utils/clock.hpp"

namespace olvo_keys_test {

// One physical action: "+option_right" presses, "-option_right" releases; mouse buttons by
// name ("+mouse4"). Modifier names are sided ("ctrl_left"), "fn" is the fn key.
using Steps = std::vector<std::string>;

struct SimDesk {
  explicit SimDesk(utils::Clock& c) : clock(c) {}

  // Performs the steps; answers for each whether the application saw it.
  std::vector<bool> perform(const Steps& steps);
  bool step(const std::string& action);

  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimEventHub hub{recorder};
  platform::sim::SimPermissions permissions{recorder};
  utils::Clock& clock;
  olvo_keys::Environment env{hub, permissions, clock};
};

olvo_keys::Hotkey hotkey(const std::string& text);

}  // namespace olvo_keys_test
