#pragma once
// The simulated login-item service and launch agent, an app at a chosen place on disk,
// and the calls the autostart code made.
#include <string>
#include <vector>

#include "autostart/autostart.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"

namespace autostart_test {

inline constexpr const char* INSTALLED = "/Applications/mirn.app/Contents/MacOS/mirn";

struct Login {
  test_support::TempDir home;
  platform::sim::SimPlatform sim{home.path(), INSTALLED};
  autostart::AutostartDeps deps{sim.login_items, sim.paths, sim.opener};

  // Every login-item and opener call except the status reads, in order.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (const auto& call : sim.recorder.calls()) {
      if (call.op == "login_items.status") continue;
      if (call.op.starts_with("login_items.") || call.op.starts_with("opener.")) out.push_back(call.op);
    }
    return out;
  }
};

}  // namespace autostart_test
