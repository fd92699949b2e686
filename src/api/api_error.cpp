/*
 * Builds the two kinds of failure and turns them into log text. auth_error and logout_error go
 * through own(), which gives them a JSON body in the form of a service error, so is() tests both
 * alike.
 */
#include "api/api_error.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/write.hpp"

namespace api {

ApiError ApiError::network(std::string detail) {
  return ApiError{Network{std::move(detail)}};
}

ApiError ApiError::http(std::uint16_t status, std::string code, std::string body) {
  return ApiError{Http{std::move(code), std::move(body), status}};
}

ApiError ApiError::own(std::uint16_t status, std::string_view code) {
  json::Value body = json::Value::object();
  body["error"] = code;
  return http(status, std::string(code), json::dump(body));
}

// A network failure matches nothing, whatever status and code are asked for.
bool ApiError::is(std::uint16_t status, std::string_view code) const {
  const auto* h = http_error();
  return h != nullptr && h->status == status && h->code == code;
}

bool is_plain_code(std::string_view code) {
  if (code.empty() || code.size() > 64) return false;
  // The spelled-out ranges don't depend on the locale and are false for bytes outside ASCII.
  return std::ranges::all_of(code, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string ApiError::to_string() const {
  const auto* h = http_error();
  if (h == nullptr) return "network";
  // A 400 whose code is "bad code" prints as "400 unknown" because of the space, so a code can't
  // bring line breaks or free text into a log.
  return fmt::format("{} {}", h->status, is_plain_code(h->code) ? std::string_view(h->code) : "unknown");
}

ApiError auth_error(AuthErrorKind kind) {
  switch (kind) {
    case AuthErrorKind::LoggedOut:
      return ApiError::own(401, "logged_out");
    case AuthErrorKind::AuthChanged:
      return ApiError::own(409, "auth_changed");
    case AuthErrorKind::StorageFailed:
      break;
  }
  // StorageFailed and values outside the enumerators end here.
  return ApiError::own(507, "credential_storage_failed");
}

ApiError logout_error(bool cleanup_failed) {
  return ApiError::own(507, cleanup_failed ? "logout_cleanup_failed" : "logout_storage_failed");
}

}  // namespace api

fmt::format_context::iterator fmt::formatter<api::ApiError>::format(const api::ApiError& e, format_context& ctx) const {
  return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
}
