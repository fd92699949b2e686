#pragma once
// The updater's own codes, beside the signature checker's (minisign.hpp) and the shared
// ones (utils/error_codes.hpp).

namespace updater {

inline constexpr const char* PACKAGE = "package";    // a malformed or unsafe archive, or one without the executable
inline constexpr const char* STATUS = "status";      // an answer other than 200 or 204
inline constexpr const char* MANIFEST = "manifest";  // not a valid manifest
inline constexpr const char* VERSION_MISMATCH = "version_mismatch";  // a package signed for another version

}  // namespace updater
