#pragma once
// Process entry of the application: everything main() does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/context.hpp"
#include "logging/facility.hpp"
#include "platform/facilities.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace runtime {
class Runtime;
}

namespace lib {

class StartupServices;

// Runs the application and returns the process exit status: 0 for a normal exit, a
// --pet-signal launch or a hand-over to the running instance; 101 for a fatal start-up
// failure.
int run(int argc, char** argv);

// True when an argument is at least 12 bytes long and begins with "--pet-signal".
bool has_pet_signal(const std::vector<std::string>& arguments);

// Everything after the configuration is built, on a chosen platform set: plugins, the
// quiet-start decision and the main loop. Main thread.
struct AppRun {
  std::vector<std::string> arguments;
  platform::Facilities platform;
  std::shared_ptr<StartupServices> services;
  framework::Context context;
  logging::ParsedFilter console;
  // Registered in the state container; the set-up step installs the command groups into
  // it. None: every invoke is refused.
  std::shared_ptr<bridge::Dispatcher> dispatcher;
  bool single_instance = true;
  std::function<void(framework::App&)> on_built;  // before the loop runs
  // The runtime the run's tasks go to. They reach the app and the platform, so its
  // workers stop when the loop ends, before either is torn down.
  runtime::Runtime* runtime = nullptr;
  // Called at quit once the workers have stopped: ends the web requests under way, so
  // that no blocking job waiting on the network holds the quit.
  std::function<void()> close_network;
};
int run_app(AppRun run);

}  // namespace lib
