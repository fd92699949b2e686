#pragma once
// The framework's own codes, beside the shared ones (utils/error_codes.hpp).

namespace framework {

inline constexpr const char* INVALID_EVENT = "invalid_event";  // an event name pages cannot listen for
inline constexpr const char* UNSAFE = "unsafe";                // the instance folder is not ours or not private

}  // namespace framework
