/*
 * Converts UTF-8 to an array of code points and back, and answers character questions through ICU
 * or plain range checks. Decoding does not fail on bad bytes but puts U+FFFD in their place, so a
 * round trip can change ill-formed text.
 */
#include "utils/scalars.hpp"

#include <unicode/uchar.h>

#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace utils {

std::u32string to_scalars(std::string_view text) {
  std::u32string out;
  // Each scalar takes at least one byte, so the byte count is enough room for the whole loop.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_decode(text, i, cp);
    if (len == 0) {
      out.push_back(REPLACEMENT_CHARACTER);
      i += utf8_invalid_length(text, i);
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

std::string from_scalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) utf8_append(out, c);
  return out;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_thai(char32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

std::u32string lower_scalar(char32_t c) {
  // ASCII needs no ICU: 'A' (0x41) plus 0x20 is 'a' (0x61).
  if (c < 0x80) return std::u32string(1, (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c);
  return to_scalars(to_lower(from_scalars(std::u32string_view(&c, 1))));
}

}  // namespace utils
