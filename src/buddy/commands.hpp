#pragma once
// The five buddy commands of the main window and the capsule: which buddy the capsule
// shows, its look and mood, and its move book. Each is one change of the settings record
// under the settings lock; none sends an event, because the pages read the settings again
// after a change and the capsule reads them on every show.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "settings/app_settings.hpp"

namespace bridge {
class Dispatcher;
}
namespace settings {
class SettingsStore;
}

namespace buddy {

// Answers of the commands: nothing, or the text the page receives (the settings store's
// code when the record could not be kept).
using Changed = std::expected<void, std::string>;

class BuddyCommands {
 public:
  // `store` is borrowed for the commands' life.
  explicit BuddyCommands(settings::SettingsStore& store) : store_(store) {}

  Changed change_overlay_mascot_setting(settings::OverlayMascot mascot);
  Changed change_buddy_mood_setting(settings::BuddyMood mood);
  Changed change_mascot_style_setting(const settings::MascotStyle& style);
  // "unknown buddy '<buddy>'" for a text that is not a known mascot; stores only when the
  // book changed (a stored book that needed cleaning counts as a change).
  Changed record_buddy_moves(const std::string& buddy, const std::vector<std::string>& ids);
  // Stores only when there was a fresh entry to clear.
  Changed clear_buddy_fresh();

 private:
  Changed store_if(const std::function<bool(settings::AppSettings&)>& change);

  settings::SettingsStore& store_;
};

// Set-up, once: the five commands in the dispatch, over `store`, which outlives the
// dispatcher.
void install_commands(bridge::Dispatcher& dispatcher, settings::SettingsStore& store);

}  // namespace buddy
