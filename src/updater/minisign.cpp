#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "utils/base64.hpp"

namespace updater {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lines without their "\n" (and a "\r" before it); a final newline is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    auto line = text.substr(0, at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

}  // namespace

utils::Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX)) {
    return utils::fail(std::string(INVALID_KEY), "not a minisign public key file");
  }
  auto raw = utils::base64_decode(lines[1]);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return utils::fail(std::string(INVALID_KEY), "not an Ed25519 public key");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

utils::Result<PublicKey> decode_public_key(std::string_view encoded) {
  auto text = utils::base64_decode(encoded);
  if (!text) return utils::fail(std::string(INVALID_KEY), "not base64");
  return parse_public_key(*text);
}

utils::Result<Signature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX)) {
    return utils::fail(std::string(INVALID_SIGNATURE), "not a minisign signature file");
  }
  auto raw = utils::base64_decode(lines[1]);
  auto global = utils::base64_decode(lines[3]);
  if (!raw || raw->size() != 74 || (*raw)[0] != 'E' || ((*raw)[1] != 'D' && (*raw)[1] != 'd') || !global ||
      global->size() != 64) {
    return utils::fail(std::string(INVALID_SIGNATURE), "not an Ed25519 signature");
  }
  Signature signature;
  signature.prehashed = (*raw)[1] == 'D';
  std::memcpy(signature.key_id.data(), raw->data() + 2, 8);
  std::memcpy(signature.signature.data(), raw->data() + 10, 64);
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

utils::Result<Signature> decode_signature(std::string_view encoded) {
  auto text = utils::base64_decode(encoded);
  if (!text) return utils::fail(std::string(INVALID_SIGNATURE), "not base64");
  return parse_signature(*text);
}

utils::Result<std::string> verify(std::span<const std::uint8_t> data, const Signature& signature,
                                  const PublicKey& key) {
  if (!sodium_ready()) return utils::fail(std::string(BAD_SIGNATURE), "libsodium unavailable");
  if (signature.key_id != key.key_id) {
    return utils::fail(std::string(KEY_MISMATCH), "signed with another key");
  }
  int checked;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return utils::fail(std::string(BAD_SIGNATURE), "signature does not match the data");

  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return utils::fail(std::string(BAD_SIGNATURE), "trusted comment does not verify");
  }
  return signature.trusted_comment;
}

}  // namespace updater
