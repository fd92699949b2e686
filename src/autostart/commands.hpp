#pragma once
// The start-at-login commands of the Settings and onboarding pages.
#include <memory>
#include <optional>

#include "autostart/autostart.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace settings {
class Emitter;
class SettingsStore;
}  // namespace settings

namespace autostart {

struct CommandDeps {
  AutostartDeps login;
  settings::SettingsStore& settings;
  settings::Emitter& emitter;
};

// The onboarding's one-time default: a fresh install whose item is off gets it turned
// on, once. Answers the state the attempt reported, or nullopt when it did not try.
std::optional<AutostartState> apply_default(const CommandDeps& deps);

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_commands(bridge::Dispatcher& dispatcher, const CommandDeps& deps);

// Set-up, main thread, once: the commands over the running app's login items, opener
// and paths. Answers the parts they borrow, which the caller keeps for the run.
[[nodiscard]] std::shared_ptr<void> install_autostart_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                               settings::SettingsStore& settings,
                                                               settings::Emitter& emitter);

}  // namespace autostart
