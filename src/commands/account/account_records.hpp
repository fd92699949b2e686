#pragma once
// The account commands' answers to the UI, written as compact JSON in field order.
#include <optional>
#include <string>

#include "api/records.hpp"

namespace commands::account {

// Answer of get_account and register_again.
struct AccountStatus {
  std::optional<api::Me> me;  // null before the first registration and after a sign-out
  bool online = false;        // `me` is what the service says now
};

// Answer of google_sign_in.
struct GoogleResult {
  api::Me me;
  bool attached = false;  // true: the Google address is now this account's; false: this Mac moved
};

std::string serialize_account_status(const AccountStatus& status);
std::string serialize_google_result(const GoogleResult& result);

}  // namespace commands::account
