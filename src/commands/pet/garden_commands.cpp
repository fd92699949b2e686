/*
 * Runs the garden's two page calls as coroutines against the web service. Each one awaits its
 * request, settle turns the result into a snapshot or an error code, and answer_page sends that to
 * the page. The coroutines can also be awaited without a page call, since only answer_page touches
 * the call.
 */
#include "commands/pet/garden_commands.hpp"

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"
#include "json/read.hpp"
#include "pet/garden.hpp"
#include "pet/write.hpp"

namespace commands::pet {
namespace {

using bridge::Call;
using bridge::CommandId;

api::Api& client(const GardenDeps& deps) {
  return deps.api();
}

// An error without an HTTP part counts as a network failure; otherwise the status and the
// service's own code choose the result.
std::string code_of(const api::ApiError& error) {
  const auto* http = error.http_error();
  ::pet::ServiceFailure failure{.network = http == nullptr};
  if (http) {
    failure.status = http->status;
    failure.code = http->code;
  }
  return std::string(::pet::error_code(failure));
}

GardenAnswer settle(const GardenDeps& deps, api::ApiResult<::pet::PetSnapshot> answer) {
  if (!answer) return std::unexpected(code_of(answer.error()));
  // The level is read before the next line moves the snapshot out.
  deps.tell_level(answer->progress.level);
  return std::move(*answer);
}

runtime::Task<void> answer_page(Call call, runtime::Task<GardenAnswer> work) {
  auto answer = co_await std::move(work);
  if (!answer) co_return call.reject_text(answer.error());
  call.resolve_json(::pet::serialize_snapshot(*answer));
}

}  // namespace

runtime::Task<GardenAnswer> get_pet_companion(const GardenDeps& deps) {
  api::Api& api = client(deps);
  auto answer = co_await api.pet_snapshot();
  co_return settle(deps, std::move(answer));
}

// The action and payload are taken by value because they must live on while the coroutine is
// suspended; the deps are only referenced.
runtime::Task<GardenAnswer> pet_companion_action(const GardenDeps& deps, std::string action, json::Value payload) {
  api::Api& api = client(deps);
  if (!::pet::valid_action(action, payload)) {
    // A local refusal is built as a 400 error so that it passes through the same mapping as a
    // refusal from the service.
    co_return std::unexpected(code_of(api::Api::pet_error(400, "pet_invalid")));
  }
  auto answer = co_await api.pet_action(std::move(action), std::move(payload));
  co_return settle(deps, std::move(answer));
}

void install_handlers(bridge::Dispatcher& dispatcher, const GardenDeps& deps) {
  const GardenDeps* d = &deps;
  dispatcher.set(CommandId::get_pet_companion, [d](Call call) {
    // The handler returns without waiting for the service; the coroutine's own copy of the call
    // carries the reply.
    runtime::spawn(d->rt, answer_page(call, get_pet_companion(*d)), "get_pet_companion");
  });
  dispatcher.set(CommandId::pet_companion_action, [d](Call call) {
    auto action = call.arg("action", json::read_string);
    if (!action) return call.reject(action.error());
    // Any JSON value is accepted here; its shape is checked later by valid_action, which leads to
    // a garden code and not an argument error.
    auto payload = call.arg("payload", [](const json::Value& v) -> utils::Result<json::Value> { return v; });
    if (!payload) return call.reject(payload.error());
    runtime::spawn(d->rt, answer_page(call, pet_companion_action(*d, std::move(*action), std::move(*payload))),
                   "pet_companion_action");
  });
}

}  // namespace commands::pet
