#pragma once
// The recording manager as the dictation actions reach it: start with its ready signal,
// the recording epoch, the mute and the feedback sounds.
#include <functional>
#include <memory>

#include "actions/recording_manager.hpp"
#include "audio_feedback/sounds.hpp"

namespace managers::audio {

class AudioRecordingManager;

// The recording part of the dictation context. `manager` answers the run's manager at
// each call (core initialisation creates it after the context); it must answer one
// before any dictation starts.
std::unique_ptr<actions::RecordingManager> install_dictation_recording(
    std::function<std::shared_ptr<AudioRecordingManager>()> manager, audio_feedback::SoundDeps sounds);

}  // namespace managers::audio
