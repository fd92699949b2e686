#pragma once
// Why opening, starting or running the microphone failed, as a code that every layer of
// the capture path (recorder, recording manager, dictation actions) branches on. The text
// travels beside it unchanged for the pages and the logs; nothing reads the text to learn
// the kind.
#include <cstdint>
#include <string>

#include "platform/platform_error.hpp"

namespace audio_toolkit::audio {

enum class CaptureErrorCode : std::uint8_t {
  PermissionDenied,   // the system refused access to the microphone
  NoInputDevice,      // there is no input device to open
  ServerUnavailable,  // the sound server is not reachable (for instance while it restarts)
  DeviceGone,         // the device vanished between choosing and opening it, or while running
  Busy,               // the device is held by another client
  StreamFailed,       // the stream could not be built or started, or failed while running
  Unsupported,        // the device offers nothing the capture path can read
  AlreadyRecording,   // a recording already runs
  Internal,           // the recorder or its worker is not there to answer
};

struct CaptureError {
  CaptureErrorCode code = CaptureErrorCode::Internal;
  std::string text;  // what pages and logs show
  bool operator==(const CaptureError&) const = default;
};

// The capture code of an audio host error (by its code only).
CaptureErrorCode capture_code_of(const platform::PlatformError& error);

// Whether a later attempt may succeed without the user doing anything: the device was
// busy, vanished, the server was away or the stream broke. A refused permission, a missing
// device, an unreadable format, a recording already running and an internal fault stay
// as they are until something changes, so retrying them only repeats the failure.
bool is_retryable(CaptureErrorCode code);

}  // namespace audio_toolkit::audio
