/*
 * Decides whether the host of a URL is well formed, without looking it up. host_parses splits the
 * cases: a bracketed host goes to the IPv6 check, while another is percent-decoded, brought to
 * lower-case ASCII (through ICU when needs_idna asks for it) and searched for forbidden bytes. If
 * the last part of the result looks like a number, the whole must pass as an IPv4 address. Nothing
 * is kept between calls.
 */
#include "google/url_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uidna.h>

#include "utils/unicode.hpp"

namespace google::detail {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  // Expects a character that is_ascii_hex accepts. Setting bit 0x20 lower-cases a letter, so "F"
  // and "f" both give 15.
  return (c | 0x20) - 'a' + 10;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  // The result has at least one part, even for empty text, so callers may use back() without a
  // check. "a." gives "a" and an empty part.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal; values beyond
// 2^32 are clamped, since any of them fails the range checks the same way.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" has no digits left and counts as 0, while a lone "0" stays decimal. "08" fails, as
  // 8 is no octal digit.
  std::uint64_t value = 0;
  for (char c : part) {
    const bool ok = radix == 16 ? is_ascii_hex(c) : (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix);
    if (!ok) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(hex_value(c)), std::uint64_t{1} << 40);
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is allowed, so "1.2.3.4." is still judged by its "4".
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // All-digit parts count even when ipv4_number refuses them: "a.09" is treated as an address and
  // then fails, instead of passing as a name.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return ipv4_number(last).has_value();
}

bool ipv4_parses(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return false;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return false;
  }
  // The last number fills all the bytes the earlier ones leave. "127.1" has two numbers, so the
  // last may go up to 2^24 - 1; a single number may go up to 2^32 - 1. The limit of four parts
  // above keeps the shift at 8 or more.
  return numbers.back() < (std::uint64_t{1} << (8 * (5 - numbers.size())));
}

// The dotted-quad tail of an IPv6 address, from `p` to the end.
bool ipv6_v4_tail_parses(std::string_view text, std::size_t p) {
  int numbers_seen = 0;
  while (p < text.size()) {
    if (numbers_seen > 0) {
      if (text[p] != '.' || numbers_seen >= 4) return false;
      ++p;
    }
    if (p >= text.size() || !is_ascii_digit(text[p])) return false;
    int piece = -1;
    while (p < text.size() && is_ascii_digit(text[p])) {
      const int digit = text[p] - '0';
      // A further digit after a leading zero is refused, so "01" fails here, whereas ipv4_number
      // would read it as octal.
      if (piece == 0) return false;
      piece = piece < 0 ? digit : piece * 10 + digit;
      if (piece > 255) return false;
      ++p;
    }
    ++numbers_seen;
  }
  return numbers_seen == 4;
}

bool ipv6_parses(std::string_view text) {
  // Counts the 16-bit pieces, with "::" counted as one and allowed once. "1::2" goes 1, 2, 3 and
  // passes because it is compressed; without "::" exactly eight pieces are needed.
  int piece_index = 0;
  bool compressed = false;
  std::size_t p = 0;
  if (!text.empty() && text[0] == ':') {
    if (text.size() < 2 || text[1] != ':') return false;
    p = 2;
    ++piece_index;
    compressed = true;
  }
  while (p < text.size()) {
    if (piece_index == 8) return false;
    if (text[p] == ':') {
      if (compressed) return false;
      ++p;
      ++piece_index;
      compressed = true;
      continue;
    }
    std::size_t length = 0;
    while (length < 4 && p < text.size() && is_ascii_hex(text[p])) {
      ++p;
      ++length;
    }
    if (p < text.size() && text[p] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0 || piece_index > 6) return false;
      return ipv6_v4_tail_parses(text, p - length) && (compressed || piece_index + 2 == 8);
    }
    if (p < text.size() && text[p] == ':') {
      ++p;
      // A single colon at the end, as in "1:", promises a piece that never comes. "1::" passes,
      // since its second colon is handled at the top of the loop.
      if (p >= text.size()) return false;
    } else if (p < text.size()) {
      return false;
    }
    ++piece_index;
  }
  return compressed || piece_index == 8;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits behind it is kept as it stands, so "%4" and "%zz" come out
    // unchanged. The result can be invalid UTF-8, which form_decode and host_parses repair
    // afterwards.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

bool needs_idna(std::string_view domain) {
  if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return true;
  }
  // An "xn--" label is plain ASCII, but its encoded content still has to be validated by ICU.
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
        label[3] == '-') {
      return true;
    }
  }
  return false;
}

// UTS #46 processing as browsers apply it: non-transitional, bidi and joiner checks on,
// hyphen placement and DNS lengths not checked.
std::optional<std::string> idna_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const auto length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                             static_cast<int32_t>(out.size()), &info, &status);
  // Closed before the result is judged, so the refusing return below does not leak the handle.
  uidna_close(idna);
  // ICU reports these label and length errors whatever options are set, so they are masked out
  // here; any other error bit refuses the host.
  constexpr std::uint32_t IGNORED = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~IGNORED) != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool is_forbidden_domain_byte(char c) {
  static constexpr std::string_view FORBIDDEN = " #%/:<>?@[\\]^|";
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || FORBIDDEN.find(c) != std::string_view::npos;
}

}  // namespace

bool host_parses(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return false;
    return ipv6_parses(host.substr(1, host.size() - 2));
  }
  const std::string domain = utils::to_utf8_lossy(percent_decode(host));
  std::string ascii;
  if (needs_idna(domain)) {
    auto mapped = idna_to_ascii(domain);
    if (!mapped) return false;
    ascii = std::move(*mapped);
  } else {
    ascii = domain;
    for (char& c : ascii) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  // This runs on the decoded text, so "a%2Fb.com" is refused for its slash, and a "%" left over
  // from a broken escape is refused too.
  if (ascii.empty() || std::any_of(ascii.begin(), ascii.end(), is_forbidden_domain_byte)) return false;
  // The number test comes after the mapping because ICU turns full-width digits into ASCII ones.
  // "0x7F.1" arrives as "0x7f.1" and passes as 127 and 1; "example.256" fails because "example" is
  // no number.
  if (ends_in_a_number(ascii)) return ipv4_parses(ascii);
  return true;
}

}  // namespace google::detail
