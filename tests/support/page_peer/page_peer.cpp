/*
 * Wires a peer's dispatcher and simulated platform into an app, then serves it over the control
 * socket. The app is built before the socket opens, and a failure in either step gives exit status
 * 1.
 */
#include "support/page_peer/page_peer.hpp"

#include <cstdio>
#include <utility>

#include "bridge/app_bridge.hpp"
#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "platform/sim/sim_platform.hpp"
#include "test_control/control_socket.hpp"

namespace test_support {

std::optional<PagePeerArgs> page_peer_args(int argc, char** argv, const char* name) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <socket> <home>\n", name);
    return std::nullopt;
  }
  return PagePeerArgs{argv[1], argv[2]};
}

// `peer` holds references, so its simulator and dispatcher must outlive this call.
int run_page_peer(const std::filesystem::path& socket, PagePeer peer) {
  framework::BuildOptions options;
  options.single_instance = false;
  options.invoke_handler = bridge::invoke_handler(peer.dispatcher);
  // Capturing `peer` by reference works because the parameter lives until run returns.
  options.setup = [&peer](framework::App& app) -> utils::Result<void> {
    for (const auto& label : peer.windows) {
      if (auto r = peer.sim.windows.create({.label = label}); !r) return utils::fail("window", r.error().detail);
    }
    if (peer.setup) return peer.setup(app);
    return {};
  };
  framework::App app(peer.sim.facilities(), std::move(options));
  if (!app.build()) return 1;
  // Declared after `app`, so it is destroyed before the app it was given.
  auto control = test_control::ControlSocket::start(socket, app, &peer.sim);
  if (!control) {
    std::fprintf(stderr, "control socket: %s\n", control.error().detail.c_str());
    return 1;
  }
  return app.run(nullptr);
}

}  // namespace test_support
