/*
 * Builds a random verifier and the challenge derived from it, keeping no state between calls; a
 * failed UUID ends the call with that error.
 */
#include "google/pkce.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "utils/base64.hpp"
#include "utils/crypto.hpp"
#include "utils/uuid.hpp"

namespace google {

utils::Result<Pkce> pkce() {
  std::array<std::uint8_t, 32> source{};
  for (std::size_t half = 0; half < 2; ++half) {
    auto uuid = utils::uuid_v4();
    if (!uuid) return std::unexpected(uuid.error());
    std::copy(uuid->bytes.begin(), uuid->bytes.end(), source.begin() + static_cast<std::ptrdiff_t>(half * 16));
  }
  Pkce pair;
  pair.verifier = utils::base64url_encode(std::span<const std::uint8_t>(source));
  // The hash covers the encoded text, not the 32 source bytes, because the text is what the server
  // later receives and hashes for comparison.
  const auto digest = utils::sha256(pair.verifier);
  pair.challenge = utils::base64url_encode(std::span<const std::uint8_t>(digest));
  return pair;
}

}  // namespace google
