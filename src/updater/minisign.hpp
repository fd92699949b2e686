#pragma once
// Ed25519 signatures in the minisign format, which update packages carry. A public key
// is a two-line file (comment, key line); a signature file has four lines (comment,
// signature, trusted comment, global signature over the signature and trusted comment).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": the signature covers the BLAKE2b-512 digest of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Error codes of this module.
inline constexpr std::string_view INVALID_KEY = "invalid_key";
inline constexpr std::string_view INVALID_SIGNATURE = "invalid_signature";
inline constexpr std::string_view KEY_MISMATCH = "key_mismatch";
inline constexpr std::string_view BAD_SIGNATURE = "bad_signature";

// `text` is the key file itself.
[[nodiscard]] utils::Result<PublicKey> parse_public_key(std::string_view text);
// `encoded` is the base64 of the key file, as the configuration holds it.
[[nodiscard]] utils::Result<PublicKey> decode_public_key(std::string_view encoded);

// `text` is the signature file itself.
[[nodiscard]] utils::Result<Signature> parse_signature(std::string_view text);
// `encoded` is the base64 of the signature file, as update manifests carry it.
[[nodiscard]] utils::Result<Signature> decode_signature(std::string_view encoded);

// Checks both signatures; answers the trusted comment. Fails with KEY_MISMATCH when the
// signature names another key, BAD_SIGNATURE when either signature does not verify.
[[nodiscard]] utils::Result<std::string> verify(std::span<const std::uint8_t> data, const Signature& signature,
                                                const PublicKey& key);

}  // namespace updater
