// The native side of the pages' dispatch test: a headless app with the real dispatch and
// the control socket, so that a page in Chromium reaches the dispatch over loopback.
// Usage: bridge_page_peer <socket path> <home folder>. Runs until killed.
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "bridge/app_bridge.hpp"
#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "lib/commands.hpp"
#include "test_control/control_socket.hpp"
#include "platform/sim/sim_platform.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bridge_page_peer <socket> <home>\n");
    return 2;
  }
  std::filesystem::path home = argv[2];
  platform::sim::SimPlatform sim(home, home / "mirn");
  std::atomic<bool> update_downloaded{false};
  auto dispatcher = lib::make_dispatcher(update_downloaded);
  // A fallible command that succeeds, standing in until the settings commands exist.
  dispatcher->set(bridge::CommandId::change_debug_mode_setting, [](bridge::Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    call.resolve_null();
  });
  framework::BuildOptions options;
  options.single_instance = false;
  options.invoke_handler = bridge::invoke_handler(*dispatcher);
  options.setup = [&sim](framework::App&) -> utils::Result<void> {
    for (const char* label : {"main", "recording_overlay"}) {
      if (auto r = sim.windows.create({.label = label}); !r) return utils::fail("window", r.error().detail);
    }
    return {};
  };
  framework::App app(sim.facilities(), std::move(options));
  if (!app.build()) return 1;
  auto control = test_control::ControlSocket::start(argv[1], app, &sim);
  if (!control) {
    std::fprintf(stderr, "control socket: %s\n", control.error().detail.c_str());
    return 1;
  }
  return app.run(nullptr);
}
