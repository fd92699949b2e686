#pragma once
// Fixed texts of the settings module: the first-run bindings and the store's codes.
#include <array>
#include <string_view>

namespace settings::texts {

struct DefaultBinding {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view key;
};

inline constexpr std::array<DefaultBinding, 7> DEFAULT_BINDINGS{{
    {"transcribe", "Transcribe", "Converts your speech into text.", "option_right"},
    {"cancel", "Cancel", "Cancels the current recording.", "escape"},
    {"transcribe_2", "Extra dictation key", "Another key that starts dictation.", ""},
    {"transcribe_3", "Extra dictation key", "Another key that starts dictation.", ""},
    {"open_notes", "Open notes", "Opens mirn's notes.", "ctrl+command+n"},
    {"command", "Voice command", "Edits the selected text by voice.", "command_right"},
    {"paste_last", "Paste last", "Pastes the latest dictation again.", "ctrl+command+v"},
}};

// Error codes of store_settings, forwarded to the pages by the pet settings command.
inline constexpr std::string_view STORE_UNAVAILABLE = "settings_store_unavailable";
inline constexpr std::string_view SETTINGS_INVALID = "settings_invalid";
inline constexpr std::string_view SAVE_FAILED = "settings_save_failed";

inline constexpr std::string_view STORE_FILE = "settings_store.json";
inline constexpr std::string_view STORE_KEY = "settings";

}  // namespace settings::texts
