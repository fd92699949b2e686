#pragma once
// Which feedback sound: the one when recording starts or the one when it stops.

namespace audio_feedback {

enum class SoundKind { Start, Stop };

}  // namespace audio_feedback
