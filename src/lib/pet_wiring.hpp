#pragma once
// The run's pet in the app: its object and what it was given, registered for the run, its
// thread and window, and its page commands.
#include <functional>
#include <memory>

#include "utils/clock.hpp"

namespace api {
class Api;
}
namespace bridge {
class Dispatcher;
}
namespace commands::pet {
struct AppPetDeps;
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

namespace lib {

// Creates the pet object with the run's clock zero and registers it and `deps`; the
// capsule's display, the garden and the coordinator are found in the app when the pet asks.
void create_app_pet(framework::App& app, utils::Clock::Instant start, commands::pet::AppPetDeps deps);
// The registered pet; null before create_app_pet. Any thread.
std::shared_ptr<roam::Pet> app_pet(framework::App& app);
// Starts the pet thread on the registered pet, on the pet clock the platform set
// registered or else the run's; null without a pet. Its window is kept for the run.
// Throws std::system_error when the thread cannot start.
std::unique_ptr<roam::PetThread> start_app_pet(framework::App& app);
// The garden commands over `web_service` and, with a pet, the pet's page commands; their
// parts are kept for the run. Main thread, once.
void install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher, runtime::Runtime& rt,
                          std::function<api::Api&()> web_service);

}  // namespace lib
