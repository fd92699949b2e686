/*
 * Checks and takes apart URLs by scanning their text. parses_with_scheme cleans the input,
 * compares the scheme and passes the host and port on to host_and_port_parse, which leaves the
 * host to detail::host_parses; google_url_ok puts a stricter character check in front. query_code
 * does not check the URL's form, so a caller that cares asks parses_with_scheme first.
 */
#include "google/url.hpp"

#include <algorithm>

#include "google/url_host.hpp"
#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace google {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// spaces.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// What the parser sees: leading and trailing C0 controls and spaces cut, every tab and
// line break dropped.
std::string cleaned(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// host[:port] of an authority: the port, when present, is at most five digits' worth of
// 0–65535; the colon inside an IPv6 literal's brackets does not start it.
bool host_and_port_parse(std::string_view host_port) {
  bool in_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < host_port.size() && colon == std::string_view::npos; ++i) {
    if (host_port[i] == '[') in_brackets = true;
    if (host_port[i] == ']') in_brackets = false;
    if (host_port[i] == ':' && !in_brackets) colon = i;
  }
  const auto host = host_port.substr(0, colon);
  if (host.empty()) return false;
  if (colon != std::string_view::npos) {
    const auto port = host_port.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The clamp keeps a long run of digits from wrapping round to a valid port: once at 100000 or
    // more, the value stays above 65535. An empty port, as in "host:", passes as 0.
    std::uint32_t value = 0;
    for (char c : port) {
      value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 100'000);
    }
    if (value > 65'535) return false;
  }
  return detail::host_parses(host);
}

// The form-encoded reading of one name or value.
std::string form_decode(std::string_view text) {
  // Plus signs are replaced before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c". UTF-8 is repaired last, since one character may be spread over several
  // escapes.
  std::string plus_as_space(text);
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return utils::to_utf8_lossy(detail::percent_decode(plus_as_space));
}

}  // namespace

bool parses_with_scheme(std::string_view text, std::string_view scheme) {
  if (!utils::is_valid_utf8(text)) return false;
  const std::string input = cleaned(text);
  if (input.empty() || !is_ascii_alpha(input.front())) return false;
  const auto colon = input.find(':');
  if (colon == std::string::npos ||
      !std::all_of(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
    return false;
  }
  if (ascii_lower(std::string_view(input).substr(0, colon)) != scheme) return false;

  std::string_view rest = std::string_view(input).substr(colon + 1);
  // Schemes with an authority take any run of slashes, either way round, before it.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const auto authority = rest.substr(0, rest.find_first_of("/\\?#"));
  const auto at = authority.rfind('@');
  return host_and_port_parse(at == std::string_view::npos ? authority : authority.substr(at + 1));
}

bool google_url_ok(std::string_view url) {
  if (!utils::is_valid_utf8(url)) return false;
  for (std::size_t i = 0; i < url.size();) {
    char32_t cp = 0;
    const auto length = utils::utf8_decode(url, i, cp);
    // Checked on the raw text, because parses_with_scheme drops tabs and line breaks and would
    // accept an address containing them. Decoding is needed for 0x80 to 0x9F, which take two bytes
    // in UTF-8.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += length;
  }
  return parses_with_scheme(url, "https");
}

std::optional<std::string> query_code(std::string_view url) {
  // The fragment goes first, so a "?" or "code=" behind "#" is not taken for the query.
  const auto without_fragment = url.substr(0, url.find('#'));
  const auto question = without_fragment.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = without_fragment.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // The name is decoded before the comparison, so "c%6Fde=1" matches as well. A "code" with an
    // empty value or no "=" still counts as found and gives an empty string.
    if (form_decode(pair.substr(0, eq)) != "code") continue;
    return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace google
