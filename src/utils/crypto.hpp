#pragma once
// SHA-256 and cryptographically strong random bytes, both from OpenSSL. Every random
// value the system needs (UUIDs, verifiers, install ids, temporary names) comes from here.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace utils {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);
// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Fills `out` from the OpenSSL generator; fails with "random" when it cannot be seeded.
[[nodiscard]] Result<void> random_bytes(std::span<std::uint8_t> out);
// `byte_count` random bytes as 2 × byte_count lower-case hex digits.
[[nodiscard]] Result<std::string> random_hex(std::size_t byte_count);

}  // namespace utils
