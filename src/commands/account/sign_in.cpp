#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "commands/account/account_commands.hpp"
#include "commands/account/client.hpp"
#include "commands/account/error_messages.hpp"
#include "google/flow.hpp"
#include "logging/log.hpp"
#include "roam/channel.hpp"
#include "roam/summon.hpp"
#include "utils/unicode.hpp"

namespace commands::account {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(utils::trim(text));
}

}  // namespace

runtime::Task<Answer<void>> link_start(const AccountDeps& deps, std::string email) {
  api::Api& api = client(deps);
  json::Value body = json::Value::object();
  body["email"] = trimmed(email);
  const std::uint64_t generation = api.begin_sign_in();
  auto sent = co_await api.send_registered("POST", "/api/device/link/start", std::move(body), ACCOUNT_CALL_TIMEOUT,
                                           generation, true);
  if (!sent) co_return std::unexpected(account_error_message(sent.error(), "link_start"));
  co_return Answer<void>{};
}

runtime::Task<Answer<api::Me>> link_verify(const AccountDeps& deps, std::string email, std::string code) {
  api::Api& api = client(deps);
  json::Value body = json::Value::object();
  body["code"] = trimmed(code);
  body["email"] = trimmed(email);
  auto fail = [](const api::ApiError& e) { return std::unexpected(account_error_message(e, "link_verify")); };

  // No begin_sign_in here: after a restart a signed-out device must ask for a new code
  // first, so a stale code cannot bring it back.
  auto snapshot = co_await api.registered_snapshot(true);
  if (!snapshot) co_return fail(snapshot.error());
  auto answer = co_await api.send("POST", "/api/device/link/verify", snapshot->token, ACCOUNT_CALL_TIMEOUT,
                                  api::json_body(std::move(body)));
  if (!answer) co_return fail(answer.error());
  auto adopted = api.adopt(*answer, snapshot->generation);
  if (!adopted) co_return fail(adopted.error());
  co_return std::move(adopted->me);
}

runtime::Task<Answer<void>> logout_device(const AccountDeps& deps) {
  google::FLOW.fetch_add(1);
  if (deps.cancel_current_operation) deps.cancel_current_operation();
  api::Api& api = client(deps);
  // The pet hears of the sign-out under the authentication lock, so no sign-in can slip
  // its own news in before it.
  auto out = api.sign_out_device([&deps] {
    roam::summon::GENERATION.fetch_add(1);
    if (deps.send_pet) deps.send_pet(roam::RoamMsg{.kind = roam::RoamMsg::Kind::AccountCleared});
  });
  // The tray says at once that this Mac is signed out, not only at its next refresh.
  if (deps.tray_sync) deps.tray_sync();

  std::optional<api::ApiError> error;
  if (out.token) {
    auto told = co_await api.send("POST", "/api/device/logout", std::move(out.token), ACCOUNT_CALL_TIMEOUT,
                                  api::json_body(std::nullopt));
    if (!told) error = std::move(told.error());
  }
  if (out.storage_error) error = std::move(out.storage_error);
  if (!error) co_return Answer<void>{};
  LOG_WARN("logout failed: {}", *error);
  co_return std::unexpected(account_error_message(*error, "logout"));
}

}  // namespace commands::account
