#pragma once
// The account screen's commands: the account status (get_account, register_again), the
// e-mail sign-in (link_start, link_verify), the device sign-out, the word list and the
// feedback form. Each runs as a task on the runtime; failures answer the screen's texts
// (error_messages.hpp) or, for feedback, one of five codes.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "api/records.hpp"
#include "commands/account/account_records.hpp"
#include "roam/channel.hpp"
#include "runtime/async.hpp"

namespace api {
class Api;
}
namespace bridge {
class Dispatcher;
}

namespace commands::account {

struct AccountDeps {
  runtime::Runtime& rt;
  // The run's web-service client, built on first use.
  std::function<api::Api&()> api;
  // lib::cancel_current_operation with the application handle.
  std::function<void()> cancel_current_operation;
  // tray::sync with the application handle.
  std::function<void()> tray_sync;
  // The packaged configuration's version, sent with feedback.
  std::string app_version;
  // Posts a message to the run's pet; empty: the pet is not told.
  std::function<void(roam::RoamMsg)> send_pet = {};
};

// An answer for the UI: the value, or the text (or feedback code) it shows.
template <typename T>
using Answer = std::expected<T, std::string>;

// get_account's body: the signed-out state, the fresh record, or the cached one offline.
runtime::Task<AccountStatus> load_account(const AccountDeps& deps);
// Lets a signed-out device register anew, then load_account.
runtime::Task<AccountStatus> register_again(const AccountDeps& deps);

runtime::Task<Answer<void>> link_start(const AccountDeps& deps, std::string email);
runtime::Task<Answer<api::Me>> link_verify(const AccountDeps& deps, std::string email, std::string code);
// Signs this Mac out whatever the outcome; a failure only says what was not done.
runtime::Task<Answer<void>> logout_device(const AccountDeps& deps);
runtime::Task<Answer<void>> save_dictionary(const AccountDeps& deps, std::vector<api::DictEntry> dictionary);

struct Feedback {
  std::string request_id;
  std::string kind;  // "bug" or "feedback"
  std::string email;
  std::string message;
};
// Answers the id in its lower-case hyphenated form, or "invalid", "signedOut",
// "rateLimited", "network" or "server".
runtime::Task<Answer<std::string>> send_feedback(const AccountDeps& deps, Feedback feedback);

// Registers the seven commands; `deps` must outlive the dispatcher.
void install_account_handlers(bridge::Dispatcher& dispatcher, const AccountDeps& deps);

}  // namespace commands::account
