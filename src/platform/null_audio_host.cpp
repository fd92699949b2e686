/*
 * Answers each call at once with a fixed result and touches no sound system. The two device lists
 * succeed but are empty, the name and sample rate are absent, and calls that need a device fail
 * with one shared error.
 */
#include "platform/null_audio_host.hpp"

#include <string>

namespace platform {

namespace {

PlatformError no_device() {
  return {std::string(AUDIO_NOT_FOUND), "no audio server"};
}

}  // namespace

// An empty list is a success, so a caller must check for it before picking a device.
PResult<std::vector<AudioDeviceInfo>> NullAudioHost::input_devices() {
  return std::vector<AudioDeviceInfo>{};
}

PResult<std::vector<AudioDeviceInfo>> NullAudioHost::output_devices() {
  return std::vector<AudioDeviceInfo>{};
}

PResult<AudioDeviceInfo> NullAudioHost::default_input() {
  return std::unexpected(no_device());
}

PResult<AudioDeviceInfo> NullAudioHost::default_output() {
  return std::unexpected(no_device());
}

std::optional<std::string> NullAudioHost::device_name(AudioDeviceId) {
  return std::nullopt;
}

std::optional<std::uint32_t> NullAudioHost::nominal_sample_rate(AudioDeviceId) {
  return std::nullopt;
}

PResult<StreamConfig> NullAudioHost::default_input_config(AudioDeviceId) {
  return std::unexpected(no_device());
}

PResult<std::vector<StreamConfigRange>> NullAudioHost::input_config_ranges(AudioDeviceId) {
  return std::unexpected(no_device());
}

// Both callbacks are dropped uncalled; the returned error is the only sign of failure.
PResult<std::unique_ptr<InputStream>> NullAudioHost::build_input_stream(AudioDeviceId, const StreamConfig&, InputDataFn,
                                                                        InputErrorFn) {
  return std::unexpected(no_device());
}

// Fails even without a chosen output, as there is no default to fall back on.
PResult<void> NullAudioHost::play(std::optional<AudioDeviceId>, PcmClip, float) {
  return std::unexpected(no_device());
}

PResult<bool> NullAudioHost::output_muted(AudioDeviceId) {
  return std::unexpected(no_device());
}

PResult<void> NullAudioHost::set_output_muted(AudioDeviceId, bool) {
  return std::unexpected(no_device());
}

bool NullAudioHost::lists_audio_processes() {
  return false;
}

}  // namespace platform
