#pragma once
// The failure of a web-service call: `Network` (no usable answer: connection, TLS,
// time-out, reading, or an answer that is not the record the call expects) or `Http`
// (a status outside 200–299, or a refusal of the client itself). Its text form is the only
// way a service code reaches a log: "network", or "<status> <code>" with the code shown
// only when it is 1 to 64 of [A-Za-z0-9_], else "unknown".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/core.h>

namespace api {

struct ApiError {
  struct Network {
    std::string detail;  // the transport's reason, for debug logs; never a credential
  };
  struct Http {
    std::string code;  // the answer's string member "error", else "http"
    std::string body;  // the answer as compact JSON text; "null" when it was not JSON
    std::uint16_t status = 0;
  };

  std::variant<Network, Http> kind;

  static ApiError network(std::string detail = {});
  // `body` is JSON text; the client's own errors carry {"error": code}.
  static ApiError http(std::uint16_t status, std::string code, std::string body);
  // The client's own refusal: body {"error": code}.
  static ApiError own(std::uint16_t status, std::string_view code);

  bool is_network() const { return std::holds_alternative<Network>(kind); }
  // Null for `Network`.
  const Http* http_error() const { return std::get_if<Http>(&kind); }
  bool is(std::uint16_t status, std::string_view code) const;

  std::string to_string() const;
};

template <typename T>
using ApiResult = std::expected<T, ApiError>;

// The client's own authentication errors: 0 → 401 "logged_out", 1 → 409 "auth_changed",
// 2 → 507 "credential_storage_failed".
enum class AuthErrorKind : std::uint8_t { LoggedOut = 0, AuthChanged = 1, StorageFailed = 2 };
ApiError auth_error(AuthErrorKind kind);
// The device sign-out's storage failures: 507 "logout_cleanup_failed" when the marker was
// written but copies remain, else 507 "logout_storage_failed".
ApiError logout_error(bool cleanup_failed);

// 1 to 64 ASCII letters, digits or "_".
bool is_plain_code(std::string_view code);

}  // namespace api

template <>
struct fmt::formatter<api::ApiError> : fmt::formatter<std::string_view> {
  format_context::iterator format(const api::ApiError& e, format_context& ctx) const;
};
