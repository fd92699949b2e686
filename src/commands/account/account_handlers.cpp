/*
 * Connects the page's account commands to the tasks that do the work. A handler reads its
 * arguments while the call is being dispatched and rejects the call at once if one is wrong.
 * Otherwise it creates the work task, wraps it in the answer function for its result type and
 * spawns that on the runtime. The wrapper awaits the work and then settles the call, so the
 * handler itself returns without waiting.
 */
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/account/account_commands.hpp"
#include "json/read.hpp"

namespace commands::account {
namespace {

using bridge::Call;
using bridge::CommandId;

utils::Result<std::vector<api::DictEntry>> read_dictionary(const json::Value& v) {
  return json::read_vec(v, [](const json::Value& e) { return api::DictEntry::from_value(e); });
}

// Each command's body is a task of its own on the runtime; these wait for it and hand its
// outcome to the page.
runtime::Task<void> answer_status(Call call, runtime::Task<AccountStatus> work) {
  call.resolve_json(serialize_account_status(co_await std::move(work)));
}

// A failure already carries the words or code for the page, so it goes out through reject_text;
// call.reject is kept for argument errors. Success has no value and answers null.
runtime::Task<void> answer_empty(Call call, runtime::Task<Answer<void>> work) {
  auto answer = co_await std::move(work);
  if (!answer) co_return call.reject_text(answer.error());
  call.resolve_null();
}

// Me writes its own JSON, so the finished text is passed on as it is.
runtime::Task<void> answer_me(Call call, runtime::Task<Answer<api::Me>> work) {
  auto answer = co_await std::move(work);
  if (!answer) co_return call.reject_text(answer.error());
  std::string out;
  answer->serialize(out);
  call.resolve_json(std::move(out));
}

// The answer is a bare string, so it is wrapped in a JSON value to be quoted and escaped.
runtime::Task<void> answer_text(Call call, runtime::Task<Answer<std::string>> work) {
  auto answer = co_await std::move(work);
  if (!answer) co_return call.reject_text(answer.error());
  call.resolve(json::Value(*answer));
}

// Reads every text argument in order, stopping at the first the page got wrong.
template <std::size_t N>
std::optional<std::array<std::string, N>> text_args(const Call& call, const std::array<std::string_view, N>& keys) {
  // An empty result means the call has already been rejected, so the caller must just return. With
  // keys {"email", "code"} and a bad email, the error is about email and code is not read.
  std::array<std::string, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    auto value = call.arg(keys[i], json::read_string);
    if (!value) {
      call.reject(value.error());
      return std::nullopt;
    }
    out[i] = std::move(*value);
  }
  return out;
}

}  // namespace

void install_account_handlers(bridge::Dispatcher& dispatcher, const AccountDeps& deps) {
  // The handlers keep this pointer and the spawned tasks use the same object, so it must also
  // outlive the last running task.
  const AccountDeps* d = &deps;
  // A local helper, so the handlers capture it by value; a reference would dangle once this
  // function returns.
  auto spawn = [d](runtime::Task<void> task, const char* name) { runtime::spawn(d->rt, std::move(task), name); };

  dispatcher.set(CommandId::get_account,
                 [d, spawn](Call call) { spawn(answer_status(call, load_account(*d)), "get_account"); });
  dispatcher.set(CommandId::register_again,
                 [d, spawn](Call call) { spawn(answer_status(call, register_again(*d)), "register_again"); });
  dispatcher.set(CommandId::link_start, [d, spawn](Call call) {
    auto args = text_args<1>(call, {"email"});
    if (!args) return;
    // The string is moved into the coroutine's by-value parameter, so the task owns it after args
    // is gone.
    spawn(answer_empty(call, link_start(*d, std::move((*args)[0]))), "link_start");
  });
  dispatcher.set(CommandId::link_verify, [d, spawn](Call call) {
    auto args = text_args<2>(call, {"email", "code"});
    if (!args) return;
    auto& [email, code] = *args;
    spawn(answer_me(call, link_verify(*d, std::move(email), std::move(code))), "link_verify");
  });
  dispatcher.set(CommandId::logout_device,
                 [d, spawn](Call call) { spawn(answer_empty(call, logout_device(*d)), "logout_device"); });
  dispatcher.set(CommandId::save_dictionary, [d, spawn](Call call) {
    auto dictionary = call.arg("dictionary", read_dictionary);
    if (!dictionary) return call.reject(dictionary.error());
    spawn(answer_empty(call, save_dictionary(*d, std::move(*dictionary))), "save_dictionary");
  });
  dispatcher.set(CommandId::send_feedback, [d, spawn](Call call) {
    auto args = text_args<4>(call, {"requestId", "kind", "email", "message"});
    if (!args) return;
    // The names bind by position and must follow the key list above, as the initialiser below must
    // follow Feedback's fields. All four are strings, so the compiler would not notice a swap.
    auto& [request_id, kind, email, message] = *args;
    Feedback feedback{std::move(request_id), std::move(kind), std::move(email), std::move(message)};
    spawn(answer_text(call, send_feedback(*d, std::move(feedback))), "send_feedback");
  });
}

}  // namespace commands::account
