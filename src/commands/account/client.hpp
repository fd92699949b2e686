#pragma once
// What the account commands' bodies share; not for other modules.
#include <chrono>

#include "commands/account/account_commands.hpp"

namespace api {
class Api;
}

namespace commands::account {

// Every web-service call of these commands gives up after this long.
inline constexpr std::chrono::seconds ACCOUNT_CALL_TIMEOUT{10};

// deps.api, or the process-wide client (built on first use) when none is given.
api::Api& client(const AccountDeps& deps);

}  // namespace commands::account
