#pragma once
// Plain events to every window of the app, for the subsystems that take a
// settings::Emitter (recording manager, app, update and settings commands).
namespace framework {
class App;
}
namespace settings {
class Emitter;
}

namespace lib {

// The app's emitter, created on first use and registered in the state container for the
// run. Any thread.
settings::Emitter& app_emitter(framework::App& app);

}  // namespace lib
