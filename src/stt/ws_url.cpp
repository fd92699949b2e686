/*
 * Splits a wss address into the pieces needed for resolving, TLS and the WebSocket handshake. The
 * scheme and the characters of the whole address are checked first, then the authority is cut from
 * the target and split into host and port. The first broken rule ends parsing with no result;
 * nothing is resolved or percent-decoded.
 */
#include "stt/ws_url.hpp"

#include <arpa/inet.h>

#include <charconv>

namespace stt {
namespace {

// Folds only a, and only ASCII letters, so b must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// inet_pton wants all four decimal parts, so "127.1" is treated as a name.
bool is_ipv4(const std::string& s) {
  in_addr addr{};
  return ::inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

bool is_ipv6(const std::string& s) {
  in6_addr addr{};
  return ::inet_pton(AF_INET6, s.c_str(), &addr) == 1;
}

bool valid_port(std::string_view p) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // The end check refuses "443x", and overflow shows in ec. Leading zeros pass and are kept as
  // written.
  return !p.empty() && ec == std::errc{} && end == p.data() + p.size() && value >= 1 &&
         value <= 65535;
}

}  // namespace

std::optional<WsUrl> parse_wss_url(std::string_view url) {
  constexpr std::string_view SEP = "://";
  const auto sep = url.find(SEP);
  if (sep == std::string_view::npos || !iequals(url.substr(0, sep), "wss")) return std::nullopt;
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '#') return std::nullopt;
  }
  std::string_view rest = url.substr(sep + SEP.size());
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  const std::string_view target =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  WsUrl out;
  std::string_view port_text;
  // Brackets keep the colons of an IPv6 address apart from the port: "[::1]:8443" gives host
  // "::1", port "8443" and the whole text as host_header.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    if (!is_ipv6(out.host)) return std::nullopt;
    out.host_is_ip = true;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && (!after.starts_with(':') || !valid_port(after.substr(1)))) return std::nullopt;
    if (!after.empty()) port_text = after.substr(1);
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      // An extra colon lands in the port text and fails here, as does a bare trailing colon.
      if (!valid_port(port_text)) return std::nullopt;
    }
    if (out.host.empty()) return std::nullopt;
    for (const char c : out.host) {
      if (!is_name_char(c)) return std::nullopt;
    }
    out.host_is_ip = is_ipv4(out.host);
  }
  out.port = port_text.empty() ? "443" : std::string(port_text);
  out.host_header = std::string(authority);
  // A query without a path gets a leading slash: "?a=1" becomes "/?a=1".
  out.target = target.empty() ? "/" : target.starts_with('?') ? "/" + std::string(target) : std::string(target);
  return out;
}

}  // namespace stt
