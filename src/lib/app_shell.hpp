#pragma once
// The app shell as the dictation actions reach it: events to the pages, the cancel, the
// main thread, the main window, the product name, the trust state and usage events.
#include <memory>

#include "actions/shell.hpp"

namespace framework {
class App;
}
namespace telemetry {
class Buffer;
}

namespace lib {

// The shell part of the dictation context; borrows the app and the run's `telemetry` (its
// usage events) for its life.
std::unique_ptr<actions::Shell> install_app_shell(framework::App& app, telemetry::Buffer& telemetry);

}  // namespace lib
