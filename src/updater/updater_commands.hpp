#pragma once
// The updater's page services: `plugin:updater|check`, `download`, `install`,
// `download_and_install` and `plugin:resources|close`. Found updates and downloaded
// packages live in this process under numbered handles that the pages pass back; a
// handle that was never given out, or was closed, is refused. Network and disk work runs
// on the blocking pool; the installed app changes only when a verified package unpacked
// completely.
#include <filesystem>
#include <functional>
#include <string>

#include "updater/updater.hpp"
#include "utils/net_config.hpp"

namespace framework {
class App;
}

namespace updater {

struct CommandsConfig {
  Fetch fetch;
  UpdaterSettings settings;
  // The update lock: while it holds, nothing is asked of the endpoint or installed.
  std::function<bool()> locked;
  // Runs blocking work off the main thread; false when it could not be started.
  std::function<bool(std::function<void()>)> spawn_blocking;
};

// Serves the commands in `app` from now on. Any thread, once per app.
void install_commands(framework::App& app, CommandsConfig config);

// install_commands for the running app: its endpoint, key, version and bundle, on the
// process runtime's blocking pool, under the update checks' lock.
void install_app_commands(framework::App& app, std::function<bool()> locked);

// The HTTPS GET of the updater over the project's client: https only, verified, no
// redirects, capped at `max_bytes`, progress as the body arrives.
Fetch https_fetch(utils::NetConfig trust);

// The ".../mirn.app" folder `executable` runs from, or empty outside a bundle.
std::filesystem::path bundle_of(const std::filesystem::path& executable);

}  // namespace updater
