#pragma once
// The run's pet: its object, made first so that messages posted during start-up wait for
// the pet thread, the thread, started last with what it reads, and its page commands.
#include <functional>
#include <memory>
#include <string>

#include "utils/clock.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace roam {
class Pet;
class PetThread;
}  // namespace roam
namespace runtime {
class Runtime;
}
namespace settings {
class SettingsStore;
}
namespace telemetry {
class Buffer;
}

namespace commands::pet {

// The clock the pet thread runs on when it is not the run's own (a headless run's
// virtual time); registered by the platform set before start-up.
struct PetClock {
  std::shared_ptr<utils::Clock> clock;
};

// What the pet of the running app uses beside the app; borrowed for the run.
struct AppPetDeps {
  utils::Clock& clock;
  runtime::Runtime& runtime;
  settings::SettingsStore& store;
  telemetry::Buffer& telemetry;
  std::function<void()> tray_sync;
  // Brings the main window forward on this page.
  std::function<void(const std::string& route)> navigate;
};

// Creates the pet object with the run's clock zero and registers it, and `deps`, with the
// app.
std::shared_ptr<roam::Pet> create_pet(framework::App& app, utils::Clock::Instant start, AppPetDeps deps);
// The registered pet; null before create_pet.
std::shared_ptr<roam::Pet> pet_of(framework::App& app);
// Starts the pet thread "mirn-pet"; null without a pet or when it runs already. Throws
// std::system_error when the thread cannot start.
std::unique_ptr<roam::PetThread> start_pet(framework::App& app);
// The pet's status and the roaming pet's page commands (gestures, settings, summon) over
// the registered pet, the capsule's stage and panel, and the dictation coordinator when
// there is one. Nothing without a pet. Main thread, once.
void install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher);

}  // namespace commands::pet
