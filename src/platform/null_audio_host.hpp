#pragma once
// An audio host with no devices at all, for a run without a sound server: every device
// query answers "not found" and nothing is kept between calls, however long the run.
#include "platform/audio_host.hpp"

namespace platform {

class NullAudioHost final : public AudioHost {
 public:
  PResult<std::vector<AudioDeviceInfo>> input_devices() override;
  PResult<std::vector<AudioDeviceInfo>> output_devices() override;
  PResult<AudioDeviceInfo> default_input() override;
  PResult<AudioDeviceInfo> default_output() override;
  std::optional<std::string> device_name(AudioDeviceId device) override;
  std::optional<std::uint32_t> nominal_sample_rate(AudioDeviceId device) override;
  PResult<StreamConfig> default_input_config(AudioDeviceId device) override;
  PResult<std::vector<StreamConfigRange>> input_config_ranges(AudioDeviceId device) override;
  PResult<std::unique_ptr<InputStream>> build_input_stream(AudioDeviceId device, const StreamConfig& config,
                                                           InputDataFn data, InputErrorFn error) override;
  PResult<void> play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) override;
  PResult<bool> output_muted(AudioDeviceId output) override;
  PResult<void> set_output_muted(AudioDeviceId output, bool muted) override;
  bool lists_audio_processes() override;
  // Nothing ever changes here, so there is nothing to wait for.
  std::optional<Subscription> watch_devices(std::function<void()> changed) override {
    (void)changed;
    return Subscription{};
  }
};

}  // namespace platform
