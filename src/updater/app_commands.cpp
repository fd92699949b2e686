#include "updater/updater_commands.hpp"

#include <filesystem>
#include <functional>
#include <utility>

#include "api/base.hpp"
#include "config/updater_config.hpp"
#include "framework/app.hpp"
#include "platform/paths.hpp"
#include "runtime/runtime.hpp"
#include "utils/net_config.hpp"
#include "utils/semver.hpp"

namespace updater {

void install_app_commands(framework::App& app, std::function<bool()> locked) {
  const auto& version = app.context().version;
  const auto executable = app.platform().paths.executable();
  UpdaterSettings settings{
      config::updater_endpoint(api::api_base(), config::UPDATER_TARGET, config::UPDATER_ARCH, version),
      app.context().updater_pubkey, utils::parse_semver(version).value_or(utils::Semver{}),
      executable.empty() ? std::filesystem::path() : bundle_of(executable)};
  // Outside a bundle the lock holds, and there is nothing to clean beside.
  if (locked()) settings.bundle.clear();
  install_commands(app, {https_fetch(utils::net_config_from_env()), std::move(settings), std::move(locked),
                         [](std::function<void()> work) { return runtime::global().spawn_blocking(std::move(work)); }});
}

}  // namespace updater
