#pragma once
// The set-up step that runs when the main loop is ready, and the window-event handler.
#include "platform/windows.hpp"
#include "utils/error.hpp"

namespace framework {
class App;
}

namespace lib {

// Main thread, once. An error stops the process with status 101.
[[nodiscard]] utils::Result<void> setup_app(framework::App& app);
// Main thread: a close request hides the window; an appearance change refreshes the tray.
void on_window_event(framework::App& app, const platform::WindowEvent& event);

// The main window's page, size and flags.
platform::WindowSpec main_window_spec(const std::string& title);

}  // namespace lib
