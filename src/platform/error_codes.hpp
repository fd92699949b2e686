#pragma once
// The codes the facilities answer with beside the shared ones (utils/error_codes.hpp) and
// the audio host's (audio_host.hpp).

namespace platform {

inline constexpr const char* UNSUPPORTED = "unsupported";    // this desktop or session cannot do it
inline constexpr const char* UNKNOWN = "unknown";            // the answer cannot be read here
inline constexpr const char* CLOSED = "closed";              // the main loop has ended
inline constexpr const char* NOT_READY = "not_ready";        // the window has no app page yet
inline constexpr const char* MAIN_THREAD = "main_thread";    // called on the main thread, which it would block
inline constexpr const char* NOT_TRUSTED = "not_trusted";    // accessibility access is not granted
inline constexpr const char* SPAWN = "spawn";                // the tool could not be started
inline constexpr const char* UNKNOWN_KEY = "unknown_key";    // no key or keysym for what was asked
inline constexpr const char* INVALID_TEXT = "invalid_text";  // text that is not UTF-8

}  // namespace platform
