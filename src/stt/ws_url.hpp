#pragma once
// The speech WebSocket address, split for connecting. Only wss:// is accepted, so the
// temporary speech key never travels in clear.
#include <optional>
#include <string>
#include <string_view>

namespace stt {

struct WsUrl {
  std::string host;         // name or address to resolve, verify and (names only) send as SNI
  bool host_is_ip = false;  // an IPv4 or bracketed IPv6 literal
  std::string port;         // "443" unless given
  std::string host_header;  // the authority as written: host[:port]
  std::string target;       // path and query, "/" when empty
};

// Nothing for another scheme, user information, a fragment, an empty or malformed host,
// a port outside 1–65535, or control characters and spaces.
std::optional<WsUrl> parse_wss_url(std::string_view url);

}  // namespace stt
