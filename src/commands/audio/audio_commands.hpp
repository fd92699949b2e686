#pragma once
// The audio commands of the settings page: the audio settings, the device lists, the
// microphone, its channel and mode, the test sound and the custom-sound check.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_feedback/sound_kind.hpp"
#include "managers/audio/recording_manager.hpp"

namespace bridge {
class Dispatcher;
}
namespace settings {
class SettingsStore;
}

namespace commands::audio {

// A command answer, or the error text the page receives.
template <typename T>
using Outcome = std::expected<T, std::string>;

struct AudioCommandDeps {
  settings::SettingsStore& settings;
  platform::AudioHost& host;
  managers::audio::AudioRecordingManager& manager;
  // Runs device work off the command threads; false when it could not be started.
  std::function<bool(std::function<void()>)> spawn_blocking;
  // Plays the current theme's sound to its end, logging a failure itself.
  std::function<void(audio_feedback::SoundKind)> play_test_sound;
  // Whether custom_<name>.wav is in the data folder.
  std::function<bool(std::string_view)> custom_sound_exists;
};

// One entry of a device list answer.
struct AudioDevice {
  std::string index;  // "default", or the position in the listing in decimal
  std::string name;
  bool is_default;
};

// A JSON array of {index, name, is_default} objects in list order, without white space.
std::string serialize_devices(const std::vector<AudioDevice>& devices);

// The device list answer: the Default entry, then every device (is_default false).
// Errors: "Failed to list audio devices: {}" / "Failed to list output devices: {}".
Outcome<std::string> available_devices(platform::AudioHost& host, bool inputs);
// The chosen configuration's channel count; 1 for a name no device has.
Outcome<std::uint16_t> microphone_channels(platform::AudioHost& host, std::string_view device_name);

// Registers every audio command; `deps` must outlive the dispatcher.
void install_audio_handlers(bridge::Dispatcher& dispatcher, const AudioCommandDeps& deps);

}  // namespace commands::audio
