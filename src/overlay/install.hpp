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

// What the capsule asks of its neighbours in the app: the tray and the pet. Each may be
// called on any thread the display control calls it from.
struct CapsuleNeighbours {
  // The tray's activity icon.
  std::function<void(actions::TrayState state)> set_tray_state;
  // The text the tray offers to copy again; none before the first dictation.
  std::function<std::optional<std::string>()> latest_transcript;
  // The pet: stop its walk timer; draw it again. Nothing happens while there is no pet.
  std::function<void()> stop_pet_walk;
  std::function<void()> pet_redraw;
};

// Creates the display control over the app's platform and registers it; answers the
// dictation actions' view of it. Borrows the app, the clock and the store for the run.
// `pointer_readable` says whether the keystroke simulator, through which the pointer is
// read, exists yet. Main thread.
std::unique_ptr<actions::Capsule> install_dictation_capsule(framework::App& app, utils::Clock& clock,
                                                            settings::SettingsStore& store,
                                                            std::shared_ptr<actions::DictationState> state,
                                                            std::function<bool()> pointer_readable,
                                                            CapsuleNeighbours neighbours);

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
