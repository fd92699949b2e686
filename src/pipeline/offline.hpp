#pragma once
// Whether the machine is offline, asked of the system without sending anything: can a UDP
// socket be connected to a documentation address (IPv4, then IPv6)? A firewall or a
// captive portal does not count as offline.
#include <string>
#include <string_view>

namespace platform {
class Reachability;
}

namespace pipeline {

inline constexpr std::string_view PROBE_V4_LOCAL = "0.0.0.0:0";
inline constexpr std::string_view PROBE_V4_TARGET = "192.0.2.1:443";     // TEST-NET-1
inline constexpr std::string_view PROBE_V6_LOCAL = "[::]:0";
inline constexpr std::string_view PROBE_V6_TARGET = "[2001:db8::1]:443";  // documentation prefix

// True when a socket bound to `local` could be connected to `target`.
bool offline_probe(platform::Reachability& net, std::string_view local, std::string_view target);
// Offline when neither probe finds a route; the IPv6 probe runs only when IPv4 has none.
bool offline_now(platform::Reachability& net);

}  // namespace pipeline
