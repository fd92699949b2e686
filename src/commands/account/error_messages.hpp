#pragma once
// The one table that turns a failed web-service call of the account screen into the text
// the screen shows.
#include <string>
#include <string_view>

#include "api/api_error.hpp"

namespace commands::account {

// `operation` is one of "link_start", "link_verify", "google", "logout", "dictionary";
// any other name gets the generic rules. Never fails.
std::string account_error_message(const api::ApiError& error, std::string_view operation);

}  // namespace commands::account
