// The native side of the pages' garden test: a headless app serving the real garden
// commands over the control socket, its web client registered with the stand-in web
// service, which answers the garden with one snapshot and any action with a second.
// Usage: garden_page_peer <socket path> <home folder>. Runs until killed.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/api.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/pet/garden_commands.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "platform/sim/sim_platform.hpp"
#include "runtime/async.hpp"
#include "support/page_peer/page_peer.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;

// The garden as the service sends it; `code` tells the two answers apart.
std::string snapshot(const std::string& code) {
  return R"({"pet":{"id":"p1","name":"มิ้น","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"มิ้น",)"
         R"("pixels":[],"face":[2,4]},"level":2},"progress":{"usage_ms":125000,"usage_count":7,"level":2,)"
         R"("level_progress_percent":40,"discoveries":[]},"social":{"available":true,"enabled":true,)"
         R"("verified":true,"code":")" +
         code +
         R"(","friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},"server_day":"2026-01-15"})";
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = test_support::page_peer_args(argc, argv, "garden_page_peer");
  if (!args) return 2;
  const fs::path home = args->home;
  test_support::standins::WebStandin web;
  web.set("GET", "/api/pet", {.body = snapshot("OLDCODE12345")});
  web.set("POST", "/api/pet", {.body = snapshot("NEWCODE67890")});

  runtime::Runtime rt;
  platform::sim::SimKeychain keychain;
  platform::sim::SimIdentity identity{
      {.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666", .computer_name = "Sim Mac", .os_version = "14.4.1"}};
  api::Api api(api::ApiDeps{
      .rt = rt,
      .keychain = keychain,
      .identity = identity,
      .private_dir = [home]() -> std::optional<fs::path> { return home / "private"; },
      .origin = web.origin(),
      .trust = {test_support::tls::TestPki::get().ca_file()},
  });
  if (!runtime::block_on(rt, api.registered_snapshot(false))) {
    std::fprintf(stderr, "the device did not register with the stand-in\n");
    return 1;
  }

  bridge::Dispatcher dispatcher([&rt](std::function<void()> work) { rt.post(std::move(work)); });
  const commands::pet::GardenDeps deps{.rt = rt, .api = [&api]() -> api::Api& { return api; }, .tell_level = [](std::uint32_t) {}};
  commands::pet::install_handlers(dispatcher, deps);

  platform::sim::SimPlatform sim(home, home / "mirn");
  return test_support::run_page_peer(args->socket, {.sim = sim, .dispatcher = dispatcher, .windows = {"main"}});
}
