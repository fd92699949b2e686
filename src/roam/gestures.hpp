#pragma once
// What the user does to the roaming pet in the pages: a click, a drag, a bubble action and
// a note about something the page showed. Each turns into messages to the pet thread (or,
// for a few bubble actions, into a dictation, the notes page or a settings change) and
// never fails; while dictation needs the screen, gestures are dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "utils/clock.hpp"

namespace settings {
class SettingsStore;
}

namespace roam {

class Pet;

// What the gestures reach. Borrowed for the calls; any thread.
struct GestureDeps {
  Pet& pet;
  utils::Clock& clock;
  settings::SettingsStore& settings;
  // The transcription coordinator's force stop and start from the pet; each does nothing
  // while no coordinator is registered.
  std::function<void()> stop_dictation;
  std::function<void()> start_dictation;
  // Shows the main window on a route.
  std::function<void(const std::string& route)> navigate;
};

void pet_roam_click(const GestureDeps& deps);
// Dropped while recording, in the quiet window, or when an offset is not finite.
void pet_roam_drag(const GestureDeps& deps, std::string phase, std::uint64_t seq, double dx, double dy);
// Only "rare" counts, in any window.
void pet_roam_note(const GestureDeps& deps, std::string_view kind);
// The bubble's action words, compared exactly; any other word does nothing.
void pet_roam_bubble(const GestureDeps& deps, std::string_view action);

}  // namespace roam
