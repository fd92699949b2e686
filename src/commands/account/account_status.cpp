#include "api/api.hpp"
#include "commands/account/account_commands.hpp"
#include "commands/account/client.hpp"
#include "logging/log.hpp"
#include "roam/channel.hpp"
#include "roam/summon.hpp"

namespace commands::account {

api::Api& client(const AccountDeps& deps) {
  return deps.api();
}

runtime::Task<AccountStatus> load_account(const AccountDeps& deps) {
  api::Api& api = client(deps);
  // Signed out is an answer of its own: nothing is fetched and the cached record (empty
  // after a sign-out anyway) is not offered.
  if (api.is_logged_out()) co_return AccountStatus{.me = std::nullopt, .online = true};
  auto me = co_await api.fetch_me();
  if (me) {
    if (deps.tray_sync) deps.tray_sync();
    co_return AccountStatus{.me = std::move(*me), .online = true};
  }
  LOG_WARN("/api/me failed: {}", me.error());
  co_return AccountStatus{.me = api.cached_me(), .online = false};
}

runtime::Task<AccountStatus> register_again(const AccountDeps& deps) {
  client(deps).allow_register();
  // Starting again is a new account: the pet forgets the old one, and a summon still
  // waiting for the old account's confirmation ends as superseded.
  roam::summon::GENERATION.fetch_add(1);
  if (deps.send_pet) deps.send_pet(roam::RoamMsg{.kind = roam::RoamMsg::Kind::AccountCleared});
  co_return co_await load_account(deps);
}

}  // namespace commands::account
