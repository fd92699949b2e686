#pragma once
// The start and stop sounds: two built-in themes among the resources, or the user's own
// custom_start.wav and custom_stop.wav in the data folder, played on the chosen output
// device at the chosen volume. Everything is read from the settings at each call.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "audio_feedback/sound_kind.hpp"
#include "platform/audio_host.hpp"
#include "settings/enums.hpp"

namespace settings {
class SettingsStore;
}

namespace utils {
class ThreadSet;
}

namespace audio_feedback {

struct SoundDeps {
  platform::AudioHost& host;
  settings::SettingsStore& settings;
  std::optional<std::filesystem::path> data_dir;  // none: no custom sounds
  std::optional<std::filesystem::path> resources_dir;  // none: no built-in sounds
};

// The volume as a playback gain: NaN or below 0 is silence, above 1 is 1.
float playback_gain(float volume);

std::optional<std::filesystem::path> sound_path(const SoundDeps& deps, settings::SoundTheme theme, SoundKind kind);

// Decodes the file and plays it to its end on the selected output (an unplugged one
// falls back to the default with a warning).
[[nodiscard]] std::expected<void, std::string> play_file(const SoundDeps& deps, const std::filesystem::path& path);
// play_file, logging a failure ("Failed to play sound '{}': {}").
void play_sound(const SoundDeps& deps, const std::filesystem::path& path);
// play_sound on a thread of `players`, which the owner of `deps` joins before `deps` ends.
void play_sound_async(const SoundDeps& deps, std::filesystem::path path, utils::ThreadSet& players);
// The current theme's sound, on the caller's thread; nothing without a path.
void play_test_sound(const SoundDeps& deps, SoundKind kind);

bool custom_sound_exists(const SoundDeps& deps, std::string_view name);

}  // namespace audio_feedback
