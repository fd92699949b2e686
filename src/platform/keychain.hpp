#pragma once
// One generic password per (service, account) in the user's keychain: the system's secret
// store. Each call opens the item anew; nothing is cached here.
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace platform {

// Error codes of the keychain calls:
//   "unavailable"  the keychain itself cannot be opened (no secret service, locked)
//   "refused"      the keychain answered but would not store or delete the item
//   "io"           anything else
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's password; nullopt when no such item exists.
  [[nodiscard]] virtual utils::Result<std::optional<std::string>> read(std::string_view service,
                                                                       std::string_view account) = 0;
  // Creates the item or replaces its password.
  [[nodiscard]] virtual utils::Result<void> write(std::string_view service, std::string_view account,
                                                  std::string_view password) = 0;
  // Deletes the item; a missing item fails with "not_found".
  [[nodiscard]] virtual utils::Result<void> remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace platform
