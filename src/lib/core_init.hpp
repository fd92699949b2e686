#pragma once
// Core initialisation: the long-lived managers, threads and tasks of the run, created in
// a fixed order, and the repairs of what an interrupted previous run left behind.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "utils/clock.hpp"
#include "utils/error.hpp"

namespace api {
class Api;
}
namespace framework {
class App;
}
namespace platform {
class AudioHost;
class Lid;
}
namespace runtime {
class Runtime;
}

namespace lib {

struct RunServices;

// What core initialisation runs on: production passes the real clock, the process
// runtime and the audio host; tests a fake clock, their own runtime and the sim host.
struct CoreDeps {
  utils::Clock& clock;
  runtime::Runtime& runtime;
  platform::AudioHost& audio;
  platform::Lid& lid;
  // The run's shared services; shared by process entry and the subsystems it starts.
  std::shared_ptr<RunServices> run;
  // Told the name of each step as it runs (tests record the order).
  std::function<void(std::string_view step)> trace;
  // The run's web-service client (RunServices::web_service), asked for by the account commands
  // when they run, so that it is built on first use. Empty in runs without one (start-up
  // tests): the Google sign-in commands are then left out.
  std::function<api::Api&()> web_service = {};
};

// The run's clock zero (START_INSTANT): counts of milliseconds since start begin here.
// Absent before core initialisation. Any thread.
std::optional<utils::Clock::Instant> start_instant(framework::App& app);

// Main thread, once per process, from the set-up step. Errors carry the message that
// ends start-up with status 101 ("Failed to initialize recording manager: …", "Failed to
// initialize history manager: …", a tray icon that cannot be built).
[[nodiscard]] utils::Result<void> initialize_core_logic(framework::App& app, CoreDeps& deps);

}  // namespace lib
