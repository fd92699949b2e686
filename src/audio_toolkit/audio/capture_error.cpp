/*
 * Sorts audio host errors into the capture path's own codes and decides which of those may be
 * tried again, so callers branch on a cause instead of on platform constants or text.
 */
#include "audio_toolkit/audio/capture_error.hpp"

#include "platform/audio_host.hpp"

namespace audio_toolkit::audio {

CaptureErrorCode capture_code_of(const platform::PlatformError& error) {
  if (error.code == platform::AUDIO_PERMISSION_DENIED) return CaptureErrorCode::PermissionDenied;
  if (error.code == platform::AUDIO_SERVER_DOWN) return CaptureErrorCode::ServerUnavailable;
  // A device asked for by id that is not there any more: it went since it was chosen.
  if (error.code == platform::AUDIO_DEVICE_GONE || error.code == platform::AUDIO_NOT_FOUND) {
    return CaptureErrorCode::DeviceGone;
  }
  if (error.code == platform::AUDIO_BUSY) return CaptureErrorCode::Busy;
  if (error.code == platform::AUDIO_UNSUPPORTED) return CaptureErrorCode::Unsupported;
  // Any platform code not matched above ends up here, and since StreamFailed is retryable, an
  // unfamiliar error counts as worth another attempt.
  return CaptureErrorCode::StreamFailed;
}

bool is_retryable(CaptureErrorCode code) {
  switch (code) {
    case CaptureErrorCode::ServerUnavailable:
    case CaptureErrorCode::DeviceGone:
    case CaptureErrorCode::Busy:
    case CaptureErrorCode::StreamFailed:
      return true;
    case CaptureErrorCode::PermissionDenied:
    case CaptureErrorCode::NoInputDevice:
    case CaptureErrorCode::Unsupported:
    case CaptureErrorCode::AlreadyRecording:
    case CaptureErrorCode::Internal:
      return false;
  }
  // Reached only by a value outside the enumerators, which is not retried.
  return false;
}

}  // namespace audio_toolkit::audio
