/*
 * Decodes and encodes UTF-8 one scalar at a time. The lead byte gives the expected length, and
 * valid_prefix counts how many bytes really fit it. A full count decodes; a short one tells how
 * many bytes a single U+FFFD replaces. Callers try utf8_decode first and ask utf8_invalid_length
 * only when it returns 0. Both read text[i] unchecked, so `i` must lie inside the text.
 */
#include "utils/utf8_decode.hpp"

namespace utils {
namespace {

// Allowed range of the second byte after a lead byte; later bytes are 80..BF.
bool second_byte_ok(unsigned char lead, unsigned char b) {
  // E0 and F0 exclude overlong forms, ED excludes the surrogates, and F4 excludes values above
  // U+10FFFF.
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

// Gives 0 for bytes that cannot start a sequence: continuation bytes, C0 and C1 (overlong only),
// and F5 upwards.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How many bytes from i form a valid prefix of the sequence that text[i] starts.
std::size_t valid_prefix(std::string_view text, std::size_t i, std::size_t len) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t k = 1;
  // Also stops at the end of the text: F0 9F 98 with nothing after it gives 3, while E0 80 gives 1
  // because 80 is refused after E0.
  for (; k < len && i + k < text.size(); ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    bool ok = k == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
  }
  return k;
}

}  // namespace

std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t& out) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t len = sequence_length(lead);
  if (len == 0 || valid_prefix(text, i, len) != len) return 0;
  // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
  // and 4. For E2 82 AC, `cp` goes 0x2, 0x82, 0x20AC.
  char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  out = cp;
  return len;
}

std::size_t utf8_invalid_length(std::string_view text, std::size_t i) {
  std::size_t len = sequence_length(static_cast<unsigned char>(text[i]));
  if (len <= 1) return 1;
  return valid_prefix(text, i, len);
}

// Expects a scalar value; surrogates and values above U+10FFFF are not checked for here.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string utf8_scalars(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (std::size_t n = utf8_decode(text, i, cp)) {
      out.push_back(cp);
      i += n;
    } else {
      out.push_back(REPLACEMENT_CHARACTER);
      i += utf8_invalid_length(text, i);
    }
  }
  return out;
}

}  // namespace utils
