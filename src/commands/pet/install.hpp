#pragma once
// The run's pet: its thread, started last with what it reads, and its page commands. Its
// object is made first, so that messages posted during start-up wait for the thread.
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
namespace overlay {
class Display;
}
namespace roam {
class Pet;
class PetThread;
}  // namespace roam
namespace roam::mac {
class PetWindow;
}
namespace transcription_coordinator {
class TranscriptionCoordinator;
}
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

struct GardenDeps;
struct RoamCommandDeps;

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
  // The capsule's display control, whose stage the pet shares; null before the capsule
  // exists. Any thread.
  std::function<std::shared_ptr<overlay::Display>()> display;
  // The garden commands' parts, which fetch the buddy's level; null before they exist.
  std::function<std::shared_ptr<GardenDeps>()> garden;
  // The dictation coordinator; null while there is none.
  std::function<std::shared_ptr<transcription_coordinator::TranscriptionCoordinator>()> coordinator;
};

// The started pet thread and the window it draws into.
struct StartedPet {
  std::unique_ptr<roam::PetThread> thread;
  std::shared_ptr<roam::mac::PetWindow> window;
};

// Starts the pet thread "mirn-pet" of `pet` on `clock`; the window is kept for as long as
// the answer's window is held. `deps` is borrowed for the run. Throws std::system_error
// when the thread cannot start.
StartedPet start_pet(framework::App& app, roam::Pet& pet, AppPetDeps& deps, utils::Clock& clock);
// The pet's status and the roaming pet's page commands (gestures, settings, summon) over
// `pet`, the capsule's stage and panel, and the dictation coordinator when there is one.
// Answers the parts the commands borrow, which the caller keeps for the run; `pet` and
// `deps` are borrowed for the run. Main thread, once.
[[nodiscard]] std::shared_ptr<RoamCommandDeps> install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                                    roam::Pet& pet, AppPetDeps& deps);

}  // namespace commands::pet
