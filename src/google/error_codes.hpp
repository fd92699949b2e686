#pragma once
// The sign-in loopback's own codes.

namespace google {

inline constexpr const char* BIND_FAILED = "bind";             // no socket, bind or listen
inline constexpr const char* LOCAL_ADDRESS = "local_address";  // the port cannot be read back

}  // namespace google
