#pragma once
// The Accessibility watchdog: reads the trust state every 1.5 s and tells the pages once
// at launch and on every change ("ax-state-event" {"trusted": bool}). Telling the tray
// and the user comes with the text delivery subsystem.
#include <chrono>

#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace framework {
class App;
}

namespace ax {

inline constexpr std::chrono::milliseconds WATCHDOG_PERIOD{1500};

// Thread body; returns once `stop` is set.
void watchdog_loop(framework::App& app, utils::Clock& clock, utils::StopFlag& stop);

}  // namespace ax
