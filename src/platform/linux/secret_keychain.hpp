#pragma once
// The keychain on Linux: the freedesktop Secret Service through libsecret, one item per
// (service, account) attribute pair. Without a running Secret Service every call fails
// with "unavailable".
#include "platform/keychain.hpp"

namespace platform::lnx {

class SecretKeychain final : public Keychain {
 public:
  utils::Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override;
  utils::Result<void> write(std::string_view service, std::string_view account, std::string_view password) override;
  utils::Result<void> remove(std::string_view service, std::string_view account) override;
};

}  // namespace platform::lnx
