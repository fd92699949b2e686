/*
 * Creates, parses and prints UUIDs. Parsing picks the form by length, braces or prefix, strips it
 * down to 32 hex characters and converts those in from_simple. The full input travels along as
 * `original`, so that an error reports the length of what the caller passed and not of the
 * stripped part.
 */
#include "utils/uuid.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "utils/crypto.hpp"
#include "utils/error_codes.hpp"
#include "utils/hex.hpp"

namespace utils {
namespace {

constexpr std::string_view URN_PREFIX = "urn:uuid:";
// Hyphen positions in the 36-character form, in ascending order, since from_hyphenated walks them
// with a single index.
constexpr std::size_t HYPHENS[] = {8, 13, 18, 23};

std::unexpected<Error> invalid(std::string_view text, std::string_view why) {
  // The text may be anything a peer sent; show only its length.
  return fail(INVALID_UUID, fmt::format("{} (length {})", why, text.size()));
}

// `hex` must be 32 characters long: the copy into the 16-byte array checks no bounds. parse_uuid
// tests for this, and from_hyphenated gets there by dropping 4 of 36.
Result<Uuid> from_simple(std::string_view original, std::string_view hex) {
  auto bytes = from_hex(hex);
  if (!bytes) return invalid(original, "invalid hex digit");
  Uuid id;
  std::copy(bytes->begin(), bytes->end(), id.bytes.begin());
  return id;
}

Result<Uuid> from_hyphenated(std::string_view original, std::string_view text) {
  if (text.size() != 36) return invalid(original, "invalid length");
  std::string hex;
  hex.reserve(32);
  std::size_t next_hyphen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (next_hyphen < std::size(HYPHENS) && i == HYPHENS[next_hyphen]) {
      if (text[i] != '-') return invalid(original, "misplaced group separator");
      ++next_hyphen;
      continue;
    }
    hex.push_back(text[i]);
  }
  return from_simple(original, hex);
}

}  // namespace

std::string Uuid::to_string() const {
  std::string hex = to_hex(bytes);
  return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                     hex.substr(16, 4), hex.substr(20));
}

bool Uuid::is_nil() const {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

Result<Uuid> uuid_v4() {
  Uuid id;
  if (auto r = random_bytes(id.bytes); !r) return std::unexpected(r.error());
  // The high four bits become the version, so 0xAB turns into 0x4B.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
  // The top two bits become binary 10, the variant: 0xFF turns into 0xBF.
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
  return id;
}

Result<Uuid> parse_uuid(std::string_view text) {
  if (text.size() == 32) return from_simple(text, text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return from_hyphenated(text, text.substr(1, 36));
  }
  // The prefix match is case-sensitive; an upper-case "URN:UUID:" falls through to the hyphenated
  // form and fails on its length.
  if (text.starts_with(URN_PREFIX)) return from_hyphenated(text, text.substr(URN_PREFIX.size()));
  return from_hyphenated(text, text);
}

}  // namespace utils
