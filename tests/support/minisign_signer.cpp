/*
 * Builds minisign key and signature files in memory with libsodium. The constructor makes the key
 * pair and key id once; the public key file and every signature carry that same id, which is how a
 * verifier matches them.
 */
#include "support/minisign_signer.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "utils/base64.hpp"

namespace test_support {

namespace {

// The explicit length keeps zero bytes, which are common in keys and signatures.
std::string as_text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

MinisignSigner::MinisignSigner() {
  // Must come before the other libsodium calls. It returns 1 when already initialised, so only a
  // negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium unavailable");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignSigner::public_key_file() const {
  // 2 bytes of algorithm, 8 of key id and 32 of key: 42 bytes before encoding.
  std::string raw = "Ed" + as_text(key_id_) + as_text(public_key_);
  return "untrusted comment: minisign public key\n" + utils::base64_encode(raw) + "\n";
}

std::string MinisignSigner::public_key_base64() const {
  // Encodes the whole file, comment line included, so the key itself ends up in base64 twice.
  return utils::base64_encode(public_key_file());
}

std::string MinisignSigner::sign(std::span<const std::uint8_t> data, std::string_view trusted_comment,
                                 bool prehashed) const {
  std::array<std::uint8_t, 64> signature{};
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
  } else {
    crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
  }
  // The second signature covers the first one's 64 bytes followed by the comment's text, without
  // its "trusted comment: " label: a 10-byte comment makes 74 signed bytes. Changing either part
  // breaks it.
  std::vector<std::uint8_t> global(signature.begin(), signature.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(), secret_key_.data());

  // The tag must match the branch taken above, as it tells the verifier whether to hash the data
  // first.
  std::string raw = std::string(prehashed ? "ED" : "Ed") + as_text(key_id_) + as_text(signature);
  return "untrusted comment: signature from minisign secret key\n" + utils::base64_encode(raw) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + utils::base64_encode(as_text(global_signature)) +
         "\n";
}

std::string MinisignSigner::sign(std::string_view data, std::string_view trusted_comment, bool prehashed) const {
  return sign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), trusted_comment, prehashed);
}

}  // namespace test_support
