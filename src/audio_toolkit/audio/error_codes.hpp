#pragma once
// The voice detector's own code, beside the shared ones (utils/error_codes.hpp).

namespace audio_toolkit::audio {

// A frame of the wrong length or with a non-finite sample.
inline constexpr const char* INVALID_FRAME = "invalid_frame";

}  // namespace audio_toolkit::audio
