#pragma once
// The app commands over a real settings file in a temporary home and the simulated
// opener, power report and paths; the log globals they switch are put back afterwards.
#include "commands/app/app_commands.hpp"
#include "logging/log.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_services.hpp"
#include "platform/sim/sim_system.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"

namespace app_test {

struct AppRig {
  settings_test::Env env;
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimOpener opener{recorder};
  platform::sim::SimPower power;
  platform::sim::SimPaths paths{env.home.path(), "/Applications/mirn.app/Contents/MacOS/mirn"};
  test_support::RecordingEmitter emitter;
  commands::app::AppCommands commands{{env.store, emitter, paths, opener, power}};

  AppRig() = default;
  AppRig(const AppRig&) = delete;
  AppRig& operator=(const AppRig&) = delete;
  ~AppRig() {
    logging::FILE_LOG_LEVEL.store(4);
    logging::WEBVIEW_LOG_STREAMING.store(false);
  }
};

}  // namespace app_test
