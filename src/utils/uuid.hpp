#pragma once
// UUIDs: version 4 from the OpenSSL generator, parsing of the four textual forms and the
// one written form (lower-case, hyphenated).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace utils {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // "67e55044-10b1-426f-9247-bb680e5fe0c8"
  std::string to_string() const;
  bool is_nil() const;
  bool operator==(const Uuid&) const = default;
};

// A random (version 4, RFC 4122 variant) UUID; fails with "random" only when the
// generator cannot be seeded.
[[nodiscard]] Result<Uuid> uuid_v4();

// Accepts, with hex digits in either case:
//   hyphenated  67e55044-10b1-426f-9247-bb680e5fe0c8
//   simple      67e5504410b1426f9247bb680e5fe0c8
//   braced      {67e55044-10b1-426f-9247-bb680e5fe0c8}
//   URN         urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8
// Anything else fails with "invalid_uuid".
[[nodiscard]] Result<Uuid> parse_uuid(std::string_view text);

}  // namespace utils
