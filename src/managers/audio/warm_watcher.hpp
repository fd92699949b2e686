#pragma once
// The microphone warm watcher: every 2 s checks the devices, the lid and the microphone
// authorisation and keeps the recorder warm. The checks come with the audio capture
// subsystem; the loop and its rhythm are here.
#include <chrono>

#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace managers::audio {

inline constexpr std::chrono::seconds WARM_WATCH_PERIOD{2};

class AudioRecordingManager;

// Thread body; returns once `stop` is set.
void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop);

}  // namespace managers::audio
