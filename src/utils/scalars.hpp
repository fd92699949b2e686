#pragma once
// Text as an array of Unicode scalar values, for rules that count and index characters
// rather than bytes, and the character properties those rules test.
#include <string>
#include <string_view>

namespace utils {

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subsequence.
std::u32string to_scalars(std::string_view text);
std::string from_scalars(std::u32string_view scalars);

bool is_alphabetic(char32_t c);  // the Alphabetic property
bool is_numeric(char32_t c);     // general category Nd, Nl or No
bool is_thai(char32_t c);        // the Thai block, U+0E00–U+0E7F

// The full lower-case mapping of one character (one or more scalars).
std::u32string lower_scalar(char32_t c);

}  // namespace utils
