#pragma once
// The capsule in the running app: its display control, the notes of what its page was
// sent, and the part of the dictation context that drives it.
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
class PageState;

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

// The capsule of the run. The display and the page notes each keep what the display
// borrows from the app alive, so whoever holds one may use it for as long as it holds it.
struct InstalledCapsule {
  std::unique_ptr<actions::Capsule> capsule;  // the dictation actions' view of it
  std::shared_ptr<Display> display;
  std::shared_ptr<PageState> page;  // what the capsule page was sent so far
};

// Creates the display control over the app's platform. Borrows the app, the clock and the
// store for the run. `pointer_readable` says whether the keystroke simulator, through
// which the pointer is read, exists yet. Main thread.
InstalledCapsule install_dictation_capsule(framework::App& app, utils::Clock& clock, settings::SettingsStore& store,
                                           std::shared_ptr<actions::DictationState> state,
                                           std::function<bool()> pointer_readable, CapsuleNeighbours neighbours);

// get_overlay_state: what the capsule page was sent so far, for a page that loads late;
// `page` answers the run's notes, null before the capsule was installed. Main thread, at
// set-up.
void install_state_command(bridge::Dispatcher& dispatcher, std::function<std::shared_ptr<PageState>()> page);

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
