#pragma once
// The bridge's own codes.

namespace bridge {

inline constexpr const char* UNREGISTERED_EVENT = "unregistered_event";  // a typed event missing from the command list

}  // namespace bridge
