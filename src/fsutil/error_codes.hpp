#pragma once
// The private-file helpers' own codes, beside the shared ones (utils/error_codes.hpp).

namespace fsutil {

inline constexpr const char* IS_LINK = "is_link";  // a symbolic link where a private file belongs; never followed
inline constexpr const char* NOT_REGULAR = "not_regular";      // a folder, pipe or device where a private file belongs
inline constexpr const char* NOT_DIRECTORY = "not_directory";  // a non-folder where a folder belongs

}  // namespace fsutil
