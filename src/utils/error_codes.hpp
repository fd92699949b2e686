#pragma once
// The codes in `Error::code` that callers branch on. The shared ones are answered by many
// modules; each module names its own codes in its own error_codes.hpp. The texts reach the
// pages and the logs unchanged: a name may change, its text never does.

namespace utils {

inline constexpr const char* IO = "io";                // anything else the system reported
inline constexpr const char* NOT_FOUND = "not_found";  // nothing by that name or at that path
inline constexpr const char* PERMISSION_DENIED = "permission_denied";
inline constexpr const char* EXISTS = "exists";              // a write-once target is already there
inline constexpr const char* INVALID_DATA = "invalid_data";  // what was read is not of the expected form
inline constexpr const char* INVALID_PATH = "invalid_path";  // a path that cannot name the file asked for
inline constexpr const char* INVALID = "invalid";            // an argument outside what the call accepts
inline constexpr const char* REFUSED = "refused";            // the system or a peer said no
inline constexpr const char* NOT_ALLOWED = "not_allowed";    // our own rules forbid it
inline constexpr const char* TOO_LARGE = "too_large";        // above the reader's limit
inline constexpr const char* TIMEOUT = "timeout";            // no answer within the allowed time
inline constexpr const char* UNAVAILABLE = "unavailable";    // the facility is not there to ask

inline constexpr const char* RANDOM = "random";  // the generator could not be seeded
inline constexpr const char* INVALID_HEX = "invalid_hex";
inline constexpr const char* INVALID_UUID = "invalid_uuid";
inline constexpr const char* INVALID_BASE64 = "invalid_base64";

}  // namespace utils
