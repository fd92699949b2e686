// The native side of the pages' update-flow test: a headless app serving the real updater
// services over the control socket, with the stand-in web service publishing version
// 4.1.0 as a package signed by a key made for this run. The app runs from a bundle in the
// home folder, as an installed copy does, so an install really replaces it.
// Usage: updater_page_peer <socket path> <home folder>. Runs until killed.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "config/updater_config.hpp"
#include "framework/app.hpp"
#include "lib/commands.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/minisign_signer.hpp"
#include "support/page_peer/page_peer.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/ustar.hpp"
#include "updater/updater_commands.hpp"
#include "utils/base64.hpp"
#include "utils/semver.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* PACKAGE_PATH = "/downloads/mirn-4.1.0.tar";

// The blocking work of the updater, each on a thread joined when the peer ends.
class Workers {
 public:
  ~Workers() {
    std::lock_guard lock(mutex_);
    for (auto& thread : threads_) thread.join();
  }
  bool spawn(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

void publish(test_support::standins::WebStandin& web, const test_support::MinisignSigner& key) {
  const std::string package = test_support::ustar({
      {"mirn.app/", '5', "", 0755},
      {"mirn.app/Contents/MacOS/mirn", '0', "4.1.0 build\n", 0755},
      {"mirn.app/Contents/Resources/version.txt", '0', "4.1.0", 0644},
  });
  const std::string signature = utils::base64_encode(key.sign(package, "timestamp:1 version=4.1.0"));
  const std::string endpoint = config::updater_endpoint("", config::UPDATER_TARGET, config::UPDATER_ARCH, "4.0.0");
  web.set("GET", endpoint,
          {.body = nlohmann::json{{"version", "4.1.0"},
                                  {"notes", "Faster start"},
                                  {"pub_date", "2026-12-01T00:00:00Z"},
                                  {"url", web.origin() + PACKAGE_PATH},
                                  {"signature", signature}}
                       .dump()});
  web.set("GET", PACKAGE_PATH, {.body = package, .content_type = "application/octet-stream"});
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = test_support::page_peer_args(argc, argv, "updater_page_peer");
  if (!args) return 2;
  const fs::path home = args->home;
  const fs::path bundle = home / "Applications/mirn.app";
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(bundle / "Contents/Resources");
  std::ofstream(bundle / "Contents/MacOS/mirn") << "4.0.0 build\n";
  std::ofstream(bundle / "Contents/Resources/version.txt") << "4.0.0";

  test_support::standins::WebStandin web;
  test_support::MinisignSigner key;
  publish(web, key);
  Workers workers;

  platform::sim::SimPlatform sim(home, bundle / "Contents/MacOS/mirn");
  std::atomic<bool> update_downloaded{false};
  auto dispatcher = lib::make_dispatcher(update_downloaded);
  auto setup = [&](framework::App& app) -> utils::Result<void> {
    updater::UpdaterSettings settings{
        config::updater_endpoint(web.origin(), config::UPDATER_TARGET, config::UPDATER_ARCH, "4.0.0"),
        key.public_key_base64(), *utils::parse_semver("4.0.0"), bundle};
    updater::install_commands(
        app, {updater::https_fetch({test_support::tls::TestPki::get().ca_file()}), std::move(settings),
              [] { return false; }, [&workers](std::function<void()> work) { return workers.spawn(std::move(work)); }});
    return {};
  };
  return test_support::run_page_peer(
      args->socket, {.sim = sim, .dispatcher = *dispatcher, .windows = {"main", "recording_overlay"}, .setup = setup});
}
