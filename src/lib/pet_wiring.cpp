/*
 * Ties the pet, its thread and its commands together through the app's state. create_app_pet comes
 * first, since start_app_pet and install_pet_commands look up the pet and its parts there. What
 * may be registered later is reached through lookups made at the time of use, so those pieces need
 * not exist when the pet is created.
 */
#include "lib/pet_wiring.hpp"

#include <utility>

#include "commands/pet/garden_commands.hpp"
#include "commands/pet/install.hpp"
#include "commands/pet/roam_commands.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/kept_for_run.hpp"
#include "roam/mac/window.hpp"
#include "roam/pet.hpp"
#include "roam/thread.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace lib {

namespace {

// What create_app_pet was given, for the thread and the commands.
struct AppPetParts {
  commands::pet::AppPetDeps deps;
};

}  // namespace

void create_app_pet(framework::App& app, utils::Clock::Instant start, commands::pet::AppPetDeps deps) {
  // These three lookups replace whatever the caller put in the fields, and must be set before deps
  // is moved into the state below.
  deps.display = [&app] { return capsule_display(app); };
  deps.garden = [&app] { return app.state().try_get<commands::pet::GardenDeps>(); };
  deps.coordinator = [&app] { return app.state().try_get<transcription_coordinator::TranscriptionCoordinator>(); };
  app.state().manage(std::make_shared<roam::Pet>(start));
  app.state().manage(std::make_shared<AppPetParts>(AppPetParts{std::move(deps)}));
}

std::shared_ptr<roam::Pet> app_pet(framework::App& app) {
  return app.state().try_get<roam::Pet>();
}

std::unique_ptr<roam::PetThread> start_app_pet(framework::App& app) {
  auto pet = app_pet(app);
  auto parts = app.state().try_get<AppPetParts>();
  if (!pet || !parts) return nullptr;
  auto own = app.state().try_get<commands::pet::PetClock>();
  // A registered PetClock wins over the run's clock; the simulated platform set registers one so
  // that a test can move the pet's time.
  utils::Clock& clock = own ? *own->clock : parts->deps.clock;
  auto started = commands::pet::start_pet(app, *pet, parts->deps, clock);
  // The state takes the window, while the thread goes to the caller, who owns it from here on.
  app.state().manage(std::move(started.window));
  return std::move(started.thread);
}

void install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher, runtime::Runtime& rt,
                          std::function<api::Api&()> web_service) {
  auto garden = std::make_shared<commands::pet::GardenDeps>(commands::pet::GardenDeps{
      .rt = rt,
      .api = std::move(web_service),
      // The pet thread takes it when it runs; until then the channel drops it.
      .tell_level =
          [&app](std::uint32_t level) {
            if (auto pet = app_pet(app)) pet->send({.kind = roam::RoamMsg::Kind::Level, .level = level});
          },
  });
  // Registered before the handlers are installed on it; this entry is also what the garden lookup
  // in create_app_pet finds.
  app.state().manage(garden);
  commands::pet::install_handlers(dispatcher, *garden);
  auto pet = app_pet(app);
  auto parts = app.state().try_get<AppPetParts>();
  // Without a pet the garden commands above are still installed; only the pet's page commands are
  // left out.
  if (!pet || !parts) return;
  app.state().manage(commands::pet::install_pet_commands(app, dispatcher, *pet, parts->deps));
}

}  // namespace lib
