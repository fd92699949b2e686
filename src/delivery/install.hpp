#pragma once
// Text delivery in the running app: one core for the run, the delivery settings commands,
// and the dictation's view of delivery (destination probe, delayed paste).
#include <functional>
#include <memory>
#include <string>

namespace actions {
class Capsule;
class Delivery;
struct DictationState;
class Shell;
}  // namespace actions
namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace learn {
class Destination;
}
namespace settings {
class SettingsStore;
}
namespace telemetry {
class Buffer;
}
namespace utils {
class Clock;
}

namespace delivery {

struct Core;

// What delivery asks of the app beyond the desktop and the capsule.
struct AppHooks {
  // Starts learning from the user's edits in the field `text` was just pasted into.
  // Returns at once.
  std::function<void(std::string text, std::shared_ptr<learn::Destination> destination)> learn_after_paste;
  // Tells the pet the bundle id of the app that was pasted into.
  std::function<void(const std::string& bundle_id)> classify_destination_app;
  // The command dispatch the delivery settings commands join; null: there is none.
  bridge::Dispatcher* dispatcher = nullptr;
};

// Delivery in the run: the dictation's view of it, and the core, which keeps what it
// borrows from the app alive for as long as it is held.
struct Installed {
  std::unique_ptr<actions::Delivery> delivery;
  std::shared_ptr<Core> core;
};

// Main thread, set-up, once. `shell` and `capsule` are borrowed for the run and may be
// constructed after this call (they are used only once a dictation runs). `spawn_blocking`
// runs the start probe off the key handling. Usage events and spans go to the run's
// `telemetry`.
Installed install(framework::App& app, settings::SettingsStore& store, actions::Shell& shell, actions::Capsule& capsule,
                  utils::Clock& clock, telemetry::Buffer& telemetry, std::shared_ptr<actions::DictationState> state,
                  std::function<void(std::function<void()>)> spawn_blocking, AppHooks hooks);

}  // namespace delivery
