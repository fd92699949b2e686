#pragma once
// What the verified save and the sign-out need of the places a token is kept: the primary
// copy (the keychain item), the pending copy (a private file) and the logged-out marker.
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace api::credential_store {

class Store {
 public:
  virtual ~Store() = default;
  // The keychain's token; nullopt when the item cannot be opened or read.
  virtual std::optional<std::string> read_primary() = 0;
  [[nodiscard]] virtual utils::Result<void> write_primary(std::string_view token) = 0;
  [[nodiscard]] virtual utils::Result<void> write_pending(std::string_view token) = 0;
  [[nodiscard]] virtual utils::Result<void> clear_pending() = 0;
};

class LogoutStore {
 public:
  virtual ~LogoutStore() = default;
  // The same removal as Store::clear_pending.
  [[nodiscard]] virtual utils::Result<void> delete_pending() = 0;
  // Deletes the keychain item; succeeds only when a read afterwards finds no item.
  [[nodiscard]] virtual utils::Result<void> delete_keychain() = 0;
  [[nodiscard]] virtual utils::Result<void> mark_logged_out() = 0;
};

}  // namespace api::credential_store
