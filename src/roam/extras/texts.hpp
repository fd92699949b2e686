#pragma once
// The extras commands' error texts.
#include <string_view>

namespace roam::extras {

inline constexpr std::string_view BAD_NAME = "bad pet or file name";
inline constexpr std::string_view BAD_PET_NAME = "bad pet name";
inline constexpr std::string_view INDEX_TOO_BIG = "index too big";
inline constexpr std::string_view NO_APP_DATA = "the application data folder is unknown (HOME is not set)";
// The entry's name in place of {}.
inline constexpr std::string_view NOT_WEBP = "{}: not a WebP image";
// The HTTP client's texts: the address, then what went wrong.
inline constexpr std::string_view HTTP_STATUS = "HTTP status {} for {}";
inline constexpr std::string_view HTTP_FAILED = "request for {} failed: {}";

inline constexpr std::string_view PROGRESS_EVENT = "pet-extras-progress";
inline constexpr std::string_view CHANGED_EVENT = "pet-extras-changed";

}  // namespace roam::extras
