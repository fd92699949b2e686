#pragma once
// The run's pet: its object, made first so that messages posted during start-up wait for
// the pet thread, and the thread, started last with what it reads.
#include <memory>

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

namespace lib {

struct CoreDeps;

// The clock the pet thread runs on when it is not the run's own (a headless run's
// virtual time); registered by the platform set before start-up.
struct PetClock {
  std::shared_ptr<utils::Clock> clock;
};

// Creates the pet object with the run's clock zero and registers it with the app.
std::shared_ptr<roam::Pet> create_pet(framework::App& app, utils::Clock::Instant start);
// The registered pet; null before create_pet.
std::shared_ptr<roam::Pet> pet_of(framework::App& app);
// Starts the pet thread "mirn-pet"; null when it runs already. Throws std::system_error
// when the thread cannot start.
std::unique_ptr<roam::PetThread> start_pet(framework::App& app, CoreDeps& deps, roam::Pet& pet);
// The roaming pet's page commands (gestures, settings, summon) over the registered pet,
// the capsule's stage and panel, and the dictation coordinator when there is one. Main
// thread, once, after the pet was created.
void install_roam_commands(framework::App& app, CoreDeps& deps, bridge::Dispatcher& dispatcher, roam::Pet& pet);

}  // namespace lib
