#pragma once
// Process-wide flags of the capsule that other subsystems set or read without a lock.
#include <atomic>

namespace overlay {

// The running dictation was started from the pet widget: the capsule shows and levels
// flow even while the capsule is switched off. Set at each dictation start, cleared by
// the transcription coordinator whenever it is idle.
extern std::atomic<bool> PET_WIDGET_SESSION;

}  // namespace overlay
