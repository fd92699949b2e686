#pragma once
// Signs test update packages in the minisign format with a key pair made for the test
// run; the private half never leaves the process.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

class MinisignSigner {
 public:
  // A fresh random Ed25519 key pair with a random key id.
  MinisignSigner();

  // The public-key file, and its base64 as the app's configuration holds it.
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The signature file for `data`; `prehashed` chooses the BLAKE2b form ("ED").
  std::string sign(std::span<const std::uint8_t> data, std::string_view trusted_comment, bool prehashed = true) const;
  std::string sign(std::string_view data, std::string_view trusted_comment, bool prehashed = true) const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace test_support
