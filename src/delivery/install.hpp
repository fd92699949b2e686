#pragma once
// Text delivery in the running app: one core for the run (kept in the app's state), the
// delivery settings commands, and the dictation's view of delivery (destination probe,
// delayed paste).
#include <functional>
#include <memory>

namespace actions {
class Capsule;
class Delivery;
struct DictationState;
class Shell;
}  // namespace actions
namespace framework {
class App;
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

// Main thread, set-up, once. `shell` and `capsule` are borrowed for the run and may be
// constructed after this call (they are used only once a dictation runs). `spawn_blocking`
// runs the start probe off the key handling. Usage events and spans go to the run's
// `telemetry`.
std::unique_ptr<actions::Delivery> install(framework::App& app, settings::SettingsStore& store, actions::Shell& shell,
                                           actions::Capsule& capsule, utils::Clock& clock, telemetry::Buffer& telemetry,
                                           std::shared_ptr<actions::DictationState> state,
                                           std::function<void(std::function<void()>)> spawn_blocking);

// The core install() registered; null before.
std::shared_ptr<Core> core_of(framework::App& app);

}  // namespace delivery
