#pragma once
// The start-up the pages' native peers share: a headless app on the simulated platform
// whose pages reach a dispatcher over the control socket. Each peer brings its own commands.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/error.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace platform::sim {
class SimPlatform;
}

namespace test_support {

// A peer's command line: <socket path> <home folder>.
struct PagePeerArgs {
  std::filesystem::path socket;
  std::filesystem::path home;
};

// The command line, or nothing once the usage under `name` is printed.
std::optional<PagePeerArgs> page_peer_args(int argc, char** argv, const char* name);

struct PagePeer {
  platform::sim::SimPlatform& sim;
  const bridge::Dispatcher& dispatcher;
  // Made at set-up, by label, before the peer's own set-up runs.
  std::vector<std::string> windows;
  std::function<utils::Result<void>(framework::App&)> setup = {};
};

// Builds the app, opens the control socket at `socket` and runs until killed; returns the
// process's exit status.
int run_page_peer(const std::filesystem::path& socket, PagePeer peer);

}  // namespace test_support
