/*
 * Sends the word list and the feedback form to the web service. Both build a JSON body, await one
 * client call under the shared timeout and turn a failure into a string for the page. For the word
 * list that string is a text from account_error_message, for feedback a short code. Feedback is
 * checked for its kind and id before the client is touched.
 */
#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "bridge/answer_codes.hpp"
#include "commands/account/account_commands.hpp"
#include "commands/account/client.hpp"
#include "commands/account/error_messages.hpp"
#include "logging/log.hpp"
#include "utils/unicode.hpp"
#include "utils/uuid.hpp"

namespace commands::account {
namespace {

// An empty list gives {"dictionary":[]}, an explicit empty array, so clearing the list is sent
// like any other change.
json::Value dictionary_body(const std::vector<api::DictEntry>& dictionary) {
  json::Value list = json::Value::array();
  for (const auto& entry : dictionary) {
    json::Value e = json::Value::object();
    e["heard"] = entry.heard;
    e["term"] = entry.term;
    list.push_back(std::move(e));
  }
  json::Value body = json::Value::object();
  body["dictionary"] = std::move(list);
  return body;
}

// The service's own code reaches the log only in the client's plain form.
std::string logged_code(const api::ApiError& error) {
  const auto* http = error.http_error();
  if (http == nullptr) return "network";
  return api::is_plain_code(http->code) ? http->code : "unknown";
}

// No HTTP answer counts as a network failure. Statuses without a case of their own, such as 404 or
// 500, become the server code.
std::string feedback_code(const api::ApiError& error) {
  namespace codes = bridge::codes::feedback_error;
  const auto* http = error.http_error();
  if (http == nullptr) return std::string(codes::NETWORK);
  switch (http->status) {
    case 400:
    case 413:
      return std::string(codes::INVALID);
    case 401:
      return std::string(codes::SIGNED_OUT);
    case 429:
      return std::string(codes::RATE_LIMITED);
    default:
      return std::string(codes::SERVER);
  }
}

}  // namespace

runtime::Task<Answer<void>> save_dictionary(const AccountDeps& deps, std::vector<api::DictEntry> dictionary) {
  api::Api& api = client(deps);
  json::Value body = dictionary_body(dictionary);
  // The lambda refers to the coroutine's own parameter, which lives in its frame until the awaited
  // call has ended. The body holds separate copies and can be moved away.
  auto saved = co_await api.send_json_then_update("PUT", "/api/me/settings", std::move(body), ACCOUNT_CALL_TIMEOUT,
                                                  [&dictionary](api::Me& me) { me.dictionary = dictionary; });
  if (saved) co_return Answer<void>{};
  LOG_WARN("me/settings failed: {}", saved.error());
  co_return std::unexpected(account_error_message(saved.error(), "dictionary"));
}

runtime::Task<Answer<std::string>> send_feedback(const AccountDeps& deps, Feedback feedback) {
  const std::string invalid(bridge::codes::feedback_error::INVALID);
  if (feedback.kind != "bug" && feedback.kind != "feedback") co_return std::unexpected(invalid);
  auto id = utils::parse_uuid(feedback.request_id);
  if (!id) co_return std::unexpected(invalid);
  // The parsed id is written out again, so the service and the page get one spelling however the
  // page wrote it.
  const std::string request_id = id->to_string();

  json::Value body = json::Value::object();
  body["app_version"] = deps.app_version;
  body["email"] = std::string(utils::trim(feedback.email));
  body["kind"] = feedback.kind;
  // Emptiness and length are not checked here; a 400 or 413 from the service comes back as the
  // invalid code.
  body["message"] = std::string(utils::trim(feedback.message));
  body["request_id"] = request_id;
  auto sent = co_await client(deps).request_json("/api/support/app", std::move(body), ACCOUNT_CALL_TIMEOUT);
  if (sent) co_return request_id;
  LOG_WARN("feedback failed: {}", logged_code(sent.error()));
  co_return std::unexpected(feedback_code(sent.error()));
}

}  // namespace commands::account
