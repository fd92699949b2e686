#pragma once
// The one record of the user's choices. Every part of the system works on a copy handed
// out by the settings store and changes it by storing a whole modified copy.
//
// Member initialisers hold the value a key takes when a stored object lacks it; the
// first-run record (get_default_settings) differs in three keys: `bindings`,
// `autostart_default_done` and the pet's character and style.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

#include "settings/binding.hpp"
#include "settings/enums.hpp"
#include "settings/nested.hpp"
#include "utils/error.hpp"

namespace settings {

inline constexpr std::uint32_t CURRENT_SCHEMA_VERSION = 5;

// The running application's version; a new record has seen its release notes.
std::string_view app_version();
// The interface language of a new record: "th".
std::string_view default_app_language();

struct AppSettings {
  std::uint32_t settings_schema_version = CURRENT_SCHEMA_VERSION;
  Bindings bindings;
  ShortcutActivation shortcut_activation = ShortcutActivation::HoldOrToggle;
  std::uint64_t hold_threshold_ms = 300;
  bool audio_feedback = false;
  float audio_feedback_volume = 1.0F;
  SoundTheme sound_theme = SoundTheme::Marimba;
  bool start_hidden = false;
  bool autostart_enabled = false;
  // A record stored before this key existed belongs to an older install: it reads as done.
  bool autostart_default_done = true;
  bool update_checks_enabled = true;
  bool show_whats_new_on_update = true;
  std::string whats_new_last_seen_version{app_version()};
  bool onboarding_completed = false;
  bool always_on_microphone = false;
  std::optional<std::string> selected_microphone;  // none: the system default input
  std::optional<std::uint16_t> selected_channel;   // none: all channels averaged
  std::optional<std::string> clamshell_microphone;
  std::optional<std::string> selected_output_device;
  OverlayPosition overlay_position = OverlayPosition::Bottom;
  bool debug_mode = false;
  LogLevel log_level = LogLevel::Debug;
  std::vector<std::string> custom_words;
  std::uint64_t history_limit = 5;
  RecordingRetentionPeriod recording_retention_period = RecordingRetentionPeriod::Days7;
  bool history_enabled = true;
  PasteMethod paste_method = PasteMethod::CtrlV;
  ClipboardHandling clipboard_handling = ClipboardHandling::DontModify;
  bool auto_submit = false;
  AutoSubmitKey auto_submit_key = AutoSubmitKey::Enter;
  bool mute_while_recording = false;
  bool paste_last_enabled = true;
  bool learn_from_edits = false;
  bool voice_command_enabled = false;
  bool context_aware = false;
  bool notes_hotkey_enabled = false;
  bool polish_off = false;
  bool append_trailing_space = false;
  std::string app_language{default_app_language()};
  Theme theme = Theme::System;
  bool experimental_enabled = false;
  bool lazy_stream_close = false;
  KeyboardImplementation keyboard_implementation = KeyboardImplementation::OlvoKeys;
  bool show_tray_icon = true;
  std::uint64_t paste_delay_ms = 60;
  std::uint64_t paste_delay_after_ms = 60;
  bool reliable_paste = true;
  TypingTool typing_tool = TypingTool::Auto;
  std::optional<std::string> external_script_path;
  std::uint64_t extra_recording_buffer_ms = 200;
  bool vad_enabled = true;
  OverlayStyle overlay_style = OverlayStyle::Live;
  OverlayMascot overlay_mascot = OverlayMascot::Mic;
  MascotStyle mascot_style;
  BuddyMood buddy_mood = BuddyMood::Normal;
  BuddyProgress buddy_progress;
  DictationStats dictation_stats;
  DictationDays dictation_days;
  PetRoamSettings pet_roam;

  bool operator==(const AppSettings&) const = default;
};

// The record of a first run: the seven default bindings, launch-at-login step not yet
// done, the pet as a chibi orange cat. Never fails.
AppSettings get_default_settings();

// Reads a stored value: an object by key (unknown keys skipped, absent keys at their
// absent values) or an array by position. The first value that breaks the record's rules
// fails the whole read; the detail is the JSON reader's reason text.
[[nodiscard]] utils::Result<AppSettings> read_app_settings(const json::Value& value);

// The stored form: every key, every object's keys in ascending byte order, the volume
// widened to double (null when not finite).
json::Value write_app_settings_value(const AppSettings& settings);

// The form the pages receive: compact text, keys in record order, the volume in the
// shortest text of its single-precision value.
std::string write_app_settings_text(const AppSettings& settings);

// The answer of the two read commands: a record becomes its text form, an error text is
// passed on unchanged.
std::expected<std::string, std::string> write_app_settings_json(const std::expected<AppSettings, std::string>& outcome);

}  // namespace settings
