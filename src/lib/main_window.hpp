#pragma once
// Bringing the main window forward and opening one of its pages; callable from any
// thread (the window work runs on the main thread).
#include <string>

#include "settings/enums.hpp"

namespace framework {
class App;
}

namespace lib {

inline constexpr const char* MAIN_LABEL = "main";
inline constexpr const char* OVERLAY_LABEL = "recording_overlay";

// Unminimise, show, focus, regular activation policy; failures are only logged.
void show_main_window(framework::App& app);
// show_main_window, then the event "navigate" with the route to every window.
void navigate(framework::App& app, const std::string& route);
// System means no override. Main thread.
void apply_window_theme(framework::App& app, settings::Theme theme);

}  // namespace lib
