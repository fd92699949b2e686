#pragma once
// Base64 in its two alphabets: standard with "=" padding, and URL-safe without padding
// (PKCE and tokens). Decoding is strict: no whitespace, no misplaced padding and no stray
// bits in the last character, so every text has exactly one decoding and one encoding.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace utils {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// The decoded bytes. Failures have the code "invalid_base64" and a detail naming the
// fault and its offset ("invalid character '*' at offset 3", "invalid length 5", …).
[[nodiscard]] Result<std::string> base64_decode(std::string_view text);
[[nodiscard]] Result<std::string> base64url_decode(std::string_view text);

}  // namespace utils
