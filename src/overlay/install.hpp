#pragma once
// The capsule in the running app: its display control, registered in the state container
// for the run, and the part of the dictation context that drives it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "actions/capsule.hpp"
#include "platform/geometry.hpp"
#include "utils/clock.hpp"

namespace actions {
struct DictationState;
}
namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace platform {
class AppLoop;
class WindowSystem;
class FloatingPanels;
}  // namespace platform
namespace settings {
class SettingsStore;
}

namespace overlay {

class Display;

// Creates the display control over the app's platform and registers it; answers the
// dictation actions' view of it. Borrows the app, the clock and the store for the run.
// `pointer_readable` says whether the keystroke simulator, through which the pointer is
// read, exists yet. Main thread.
std::unique_ptr<actions::Capsule> install_dictation_capsule(framework::App& app, utils::Clock& clock,
                                                            settings::SettingsStore& store,
                                                            std::shared_ptr<actions::DictationState> state,
                                                            std::function<bool()> pointer_readable);

// get_overlay_state: what the capsule page was sent so far, for a page that loads late.
// Main thread, at set-up.
void install_state_command(framework::App& app, bridge::Dispatcher& dispatcher);

// The app's display control; null before install_dictation_capsule.
std::shared_ptr<Display> display_of(framework::App& app);

// Creates the capsule window and its panel with its top-left corner at `position` (the
// placement of a capsule of the creation size); no position means no capsule this run.
// Never fails start-up. Main thread.
void create_recording_overlay(framework::App& app, std::optional<platform::Point> position);
// The window and panel part of create_recording_overlay; true when the panel exists.
bool create_panel(platform::AppLoop& loop, platform::WindowSystem& windows, platform::FloatingPanels& panels,
                  const std::string& title, std::optional<platform::Point> position);

// copy_capsule_text and the two capsule settings commands, over the display control that
// `display` finds when a command runs (none: nothing to copy, nothing to move).
void install_commands(bridge::Dispatcher& dispatcher, settings::SettingsStore& store,
                      std::function<std::shared_ptr<Display>()> display);

}  // namespace overlay
