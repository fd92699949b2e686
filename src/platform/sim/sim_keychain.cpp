/*
 * Keeps passwords in a map keyed by service and account, and lets switches make the three keychain
 * operations fail. Each operation logs its call first, then checks whether the keychain opens,
 * then its own switch if it has one, so failed calls are logged too. The test helpers use the same
 * map but skip both the log and the switches.
 */
#include "platform/sim/sim_keychain.hpp"

#include "utils/error_codes.hpp"

namespace platform::sim {

namespace {

utils::Error unavailable() {
  return utils::Error(utils::UNAVAILABLE, "simulated keychain cannot be opened");
}

}  // namespace

utils::Result<std::optional<std::string>> SimKeychain::read(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("read");
  if (cannot_open_) return std::unexpected(unavailable());
  const auto it = items_.find(Key(service, account));
  // A missing item is a success with an empty optional, not an error.
  if (it == items_.end()) return std::optional<std::string>();
  // Checked after the lookup, so the substitute text never makes a missing item appear to exist.
  if (other_value_) return other_value_;
  return std::optional<std::string>(it->second);
}

utils::Result<void> SimKeychain::write(std::string_view service, std::string_view account, std::string_view password) {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("write");
  if (cannot_open_) return std::unexpected(unavailable());
  if (refuse_write_) return utils::fail(utils::REFUSED, "simulated keychain refuses writes");
  // Adds the item or replaces its password.
  items_[Key(service, account)] = std::string(password);
  return {};
}

utils::Result<void> SimKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("remove");
  if (cannot_open_) return std::unexpected(unavailable());
  // Tested before the lookup, so a refused delete reports REFUSED even when there is no such item.
  if (refuse_delete_) return utils::fail(utils::REFUSED, "simulated keychain refuses deletes");
  if (items_.erase(Key(service, account)) == 0) return utils::fail(utils::NOT_FOUND, "no such item");
  return {};
}

void SimKeychain::set_cannot_open(bool on) {
  std::lock_guard lock(mutex_);
  cannot_open_ = on;
}

void SimKeychain::set_refuse_write(bool on) {
  std::lock_guard lock(mutex_);
  refuse_write_ = on;
}

void SimKeychain::set_refuse_delete(bool on) {
  std::lock_guard lock(mutex_);
  refuse_delete_ = on;
}

void SimKeychain::set_other_value(std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  other_value_ = std::move(value);
}

void SimKeychain::put(std::string service, std::string account, std::string password) {
  std::lock_guard lock(mutex_);
  items_[Key(std::move(service), std::move(account))] = std::move(password);
}

void SimKeychain::erase(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  items_.erase(Key(service, account));
}

// Shows what is actually stored, even while read() answers with the substitute text or fails.
std::optional<std::string> SimKeychain::peek(const std::string& service, const std::string& account) const {
  std::lock_guard lock(mutex_);
  const auto it = items_.find(Key(service, account));
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> SimKeychain::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace platform::sim
