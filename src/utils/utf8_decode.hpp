#pragma once
// Byte-level UTF-8 decoding shared by the quoting and JSON code, which must take any
// bytes (file names, OS texts) without throwing.
#include <cstddef>
#include <string>
#include <string_view>

namespace utils {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Length (1–4) of the well-formed UTF-8 scalar at text[i], stored in `out`; 0 when the
// bytes there are not well-formed (overlong forms, surrogates, truncation included).
std::size_t utf8_decode(std::string_view text, std::size_t i, char32_t& out);
// Length (≥ 1) of the invalid bytes at text[i] that one U+FFFD stands for (the maximal
// subpart of an ill-formed sequence).
std::size_t utf8_invalid_length(std::string_view text, std::size_t i);
void utf8_append(std::string& out, char32_t cp);
// The scalar values of the text, each maximal ill-formed run becoming one U+FFFD.
std::u32string utf8_scalars(std::string_view text);

}  // namespace utils
