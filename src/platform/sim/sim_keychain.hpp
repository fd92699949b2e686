#pragma once
// The simulated keychain: items in memory, every call logged, and switches for the ways a
// real keychain misbehaves. Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keychain.hpp"

namespace platform::sim {

class SimKeychain final : public Keychain {
 public:
  utils::Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override;
  utils::Result<void> write(std::string_view service, std::string_view account, std::string_view password) override;
  utils::Result<void> remove(std::string_view service, std::string_view account) override;

  // Every call fails with "unavailable".
  void set_cannot_open(bool on);
  // Writes fail with "refused" and change nothing.
  void set_refuse_write(bool on);
  // Deletes fail with "refused" and the item stays.
  void set_refuse_delete(bool on);
  // Reads of an existing item answer this text instead of its password (a write that did
  // not take, or another program's item under the same name).
  void set_other_value(std::optional<std::string> value);

  // Plants or drops an item directly, without logging a call (any text, also one that is
  // not a valid token).
  void put(std::string service, std::string account, std::string password);
  void erase(const std::string& service, const std::string& account);
  std::optional<std::string> peek(const std::string& service, const std::string& account) const;

  // "read", "write", "remove" in call order.
  std::vector<std::string> calls() const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> items_;
  std::vector<std::string> calls_;
  bool cannot_open_ = false;
  bool refuse_write_ = false;
  bool refuse_delete_ = false;
  std::optional<std::string> other_value_;
};

}  // namespace platform::sim
