#include "ax/watchdog.hpp"

#include <optional>

#include "framework/app.hpp"
#include "logging/log.hpp"
#include "platform/permissions.hpp"

namespace ax {

void watchdog_loop(framework::App& app, utils::Clock& clock, utils::StopFlag& stop) {
  std::optional<bool> last;
  do {
    bool trusted = app.platform().permissions.accessibility_trusted();
    if (last != trusted) {
      last = trusted;
      (void)app.emit("ax-state-event", trusted ? R"({"trusted":true})" : R"({"trusted":false})");
    }
  } while (stop.sleep_for(clock, WATCHDOG_PERIOD));
}

}  // namespace ax
