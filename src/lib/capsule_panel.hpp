#pragma once
// The recording capsule: a floating, non-activating panel holding the overlay page.

namespace framework {
class App;
}

namespace lib {

// Creates and registers the capsule panel. Never fails start-up: no position means no
// capsule this run; a window that cannot be created is logged. Main thread.
void create_recording_overlay(framework::App& app);

}  // namespace lib
