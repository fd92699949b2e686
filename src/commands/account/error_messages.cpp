/*
 * Chooses the screen's text for a failed call by running down a list of tests, where the first
 * match wins. Rules for one code or one operation stand before the general ones for a status, so
 * moving a line can change the answer. The JSON body is used only for the numbers retry_after_s
 * and attempts_left. A body that does not parse is no error: those numbers then count as absent.
 */
#include "commands/account/error_messages.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/account/texts.hpp"
#include "json/parse.hpp"

namespace commands::account {
namespace {

constexpr std::uint64_t I64_MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A top-level member of an object body that is a JSON integer within signed 64 bits.
// Fractions, texts and integers past 2^63 − 1 read as absent.
std::optional<std::int64_t> int_member(const json::Value* body, const char* key) {
  if (body == nullptr || !body->is_object()) return std::nullopt;
  auto it = body->find(key);
  if (it == body->end()) return std::nullopt;
  // Must come before the signed test, because is_number_integer is also true for unsigned values
  // and a huge one would then be converted to a wrong signed number.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > I64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// Whole minutes to wait: seconds taken upward; a negative count keeps the rounding of
// (s + 59) / 60 toward zero; anything unreadable waits the full hour.
std::int64_t retry_minutes(const json::Value* body) {
  auto s = int_member(body, "retry_after_s");
  if (!s) return 60;
  // Dividing first avoids the overflow that adding 59 to a value near the 64-bit limit would
  // cause. 61 seconds give 1 + 1 = 2 minutes, 120 give 2 and 0 gives 0.
  if (*s >= 0) return *s / 60 + (*s % 60 != 0 ? 1 : 0);
  return (*s + 59) / 60;
}

// The pattern is not a compile-time constant here, so fmt checks it only when it runs, and a
// malformed one throws.
std::string with_number(std::string_view pattern, std::int64_t n) {
  return fmt::format(fmt::runtime(pattern), n);
}

}  // namespace

std::string account_error_message(const api::ApiError& error, std::string_view operation) {
  const api::ApiError::Http* http = error.http_error();
  const std::string_view code = http != nullptr ? std::string_view(http->code) : std::string_view();
  // Zero stands for no HTTP answer, so none of the status tests below can match a network failure.
  const std::uint16_t status = http != nullptr ? http->status : 0;
  const bool network = http == nullptr;

  std::optional<json::Value> parsed;
  if (http != nullptr) {
    if (auto v = json::parse(http->body)) parsed = std::move(*v);
  }
  // Points into parsed, which therefore has to stay alive and unchanged to the end.
  const json::Value* body = parsed ? &*parsed : nullptr;

  // Code tests below only ever match an Http failure: `code` is empty for Network.
  if (code == "logged_out") return std::string(texts::LOGGED_OUT);
  if (code == "auth_changed") return std::string(texts::AUTH_CHANGED);
  if (code == "logout_storage_failed") return std::string(texts::LOGOUT_STORAGE_FAILED);
  if (code == "logout_cleanup_failed") return std::string(texts::LOGOUT_CLEANUP_FAILED);
  if (code == "credential_storage_failed") return std::string(texts::CREDENTIAL_STORAGE_FAILED);
  // Every other logout failure ends here, a network failure or a 429 included; only the codes
  // above take precedence.
  if (operation == "logout") return std::string(texts::LOGOUT_NOT_TOLD);
  // The 429 rules that name a wait must precede the general one below. With retry_after_s at 90,
  // link_start shows 2 minutes, while a 429 on link_verify gets the text without a number.
  if (status == 429 && operation == "link_start") return with_number(texts::CODE_RATE_LIMITED, retry_minutes(body));
  if (status == 429 && operation == "google") return with_number(texts::GOOGLE_RATE_LIMITED, retry_minutes(body));
  if (status == 503 && code == "not_configured" && operation == "google") {
    return std::string(texts::GOOGLE_NOT_CONFIGURED);
  }
  if (code == "no_account") return std::string(texts::NO_ACCOUNT);
  if (code == "otp_expired" && operation == "google") return std::string(texts::GOOGLE_TIMED_OUT);
  if (code == "email_unverified") return std::string(texts::EMAIL_UNVERIFIED);
  if (status == 429) return std::string(texts::RATE_LIMITED);
  if (code == "otp_wrong") {
    auto left = int_member(body, "attempts_left");
    // An attempts_left of 2 is shown as 2; zero, a negative or a missing count means no further
    // try is offered.
    if (left && *left >= 1) return with_number(texts::CODE_WRONG, *left);
    return std::string(texts::CODE_WRONG_TOO_OFTEN);
  }
  if (code == "otp_expired") return std::string(texts::CODE_EXPIRED);
  if (code == "already_linked") return std::string(texts::ALREADY_LINKED);
  if (network && operation == "link_start") return std::string(texts::MAIL_NOT_SENT);
  if (network) return std::string(texts::OFFLINE);
  if (status == 400 && operation == "dictionary") return std::string(texts::DICTIONARY_REFUSED);
  if (status == 400) return std::string(texts::INVALID_INPUT);
  // What is left for link_start, such as a 500, gets the same text as its network failure.
  if (operation == "link_start") return std::string(texts::MAIL_NOT_SENT);
  return std::string(texts::FAILED);
}

}  // namespace commands::account
