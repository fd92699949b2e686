/*
 * Computes SHA-256 digests and fills buffers with random bytes through OpenSSL, with hex variants
 * that pass the raw bytes on to to_hex. A failed hash ends in MIRN_CHECK, while a failed random
 * request comes back as a Result that the caller has to test. Nothing is kept between calls.
 */
#include "utils/crypto.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/core.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "utils/check.hpp"
#include "utils/error_codes.hpp"
#include "utils/hex.hpp"

namespace utils {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // EVP_Digest only fails on allocation failure or a missing provider, neither of which
  // a caller could handle; an all-zero digest would silently match, so stop instead.
  bool done = EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) == 1;
  MIRN_CHECK(done && size == digest.size());
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

Result<void> random_bytes(std::span<std::uint8_t> out) {
  // RAND_bytes takes its length as an int, so a longer request is filled in pieces of at most
  // INT_MAX bytes. An empty span skips the loop and succeeds.
  constexpr std::size_t CHUNK = static_cast<std::size_t>(std::numeric_limits<int>::max());
  for (std::size_t done = 0; done < out.size();) {
    std::size_t n = std::min(CHUNK, out.size() - done);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      // Chunks filled before the failure stay in `out`, so its content must not be used after an
      // error.
      return fail(RANDOM, fmt::format("RAND_bytes failed: error {}", ERR_get_error()));
    }
    done += n;
  }
  return {};
}

Result<std::string> random_hex(std::size_t byte_count) {
  std::vector<std::uint8_t> bytes(byte_count);
  if (auto r = random_bytes(bytes); !r) return std::unexpected(r.error());
  return to_hex(bytes);
}

}  // namespace utils
