// The native side of the pages' dispatch test: a headless app with the real dispatch and
// the control socket, so that a page in Chromium reaches the dispatch over loopback.
// Usage: bridge_page_peer <socket path> <home folder>. Runs until killed.
#include <atomic>

#include "bridge/dispatcher.hpp"
#include "lib/commands.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/page_peer/page_peer.hpp"

int main(int argc, char** argv) {
  const auto args = test_support::page_peer_args(argc, argv, "bridge_page_peer");
  if (!args) return 2;
  platform::sim::SimPlatform sim(args->home, args->home / "mirn");
  std::atomic<bool> update_downloaded{false};
  auto dispatcher = lib::make_dispatcher(update_downloaded);
  // A fallible command that succeeds, standing in until the settings commands exist.
  dispatcher->set(bridge::CommandId::change_debug_mode_setting, [](bridge::Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    call.resolve_null();
  });
  return test_support::run_page_peer(args->socket,
                                     {.sim = sim, .dispatcher = *dispatcher, .windows = {"main", "recording_overlay"}});
}
