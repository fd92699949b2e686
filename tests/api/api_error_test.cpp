/*
 * Checks the text form of API errors and the rules for the service's base address, without any
 * network. Errors are built directly and compared with the short text that callers and logs see.
 * Addresses go through normalising, the loopback test and the environment override. The override
 * test changes a process-wide variable, so it reads the normal address first and removes the
 * variable at the end.
 */
#include "api/api_error.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "api/base.hpp"

namespace api {
namespace {

// A code is shown only if it is 1 to 64 plain characters. Anything else becomes "unknown", so free
// text from a service answer does not end up in the error's text.
TEST(ApiErrorText, ShowsOnlyPlainCodes) {
  struct Row {
    const char* name;
    ApiError error;
    const char* text;
  };
  const Row rows[] = {
      {"network", ApiError::network("connection refused"), "network"},
      {"plain code", ApiError::http(429, "too_many_open_sessions", "{}"), "429 too_many_open_sessions"},
      {"generic code", ApiError::http(500, "http", "null"), "500 http"},
      {"space in code", ApiError::http(400, "bad request", "{}"), "400 unknown"},
      {"punctuation", ApiError::http(400, "otp-wrong", "{}"), "400 unknown"},
      {"empty code", ApiError::http(502, "", "{}"), "502 unknown"},
      {"65 characters", ApiError::http(400, std::string(65, 'a'), "{}"), "400 unknown"},
      {"64 characters", ApiError::http(400, std::string(64, 'a'), "{}"), nullptr},
      {"non-ASCII", ApiError::http(400, "รหัส", "{}"), "400 unknown"},
      {"logged out", auth_error(AuthErrorKind::LoggedOut), "401 logged_out"},
      {"auth changed", auth_error(AuthErrorKind::AuthChanged), "409 auth_changed"},
      {"storage", auth_error(AuthErrorKind::StorageFailed), "507 credential_storage_failed"},
      {"logout marker", logout_error(false), "507 logout_storage_failed"},
      {"logout cleanup", logout_error(true), "507 logout_cleanup_failed"},
  };
  for (const auto& row : rows) {
    // A null text marks the 64-character row, whose expected value is built here: "400 " followed
    // by 64 letters. One letter more gives "400 unknown".
    const std::string expected = row.text != nullptr ? row.text : "400 " + std::string(64, 'a');
    EXPECT_EQ(row.error.to_string(), expected) << row.name;
    EXPECT_EQ(fmt::format("{}", row.error), expected) << row.name;
  }
}

TEST(ApiErrorText, OwnErrorsCarryTheCodeInTheirBody) {
  const auto error = auth_error(AuthErrorKind::AuthChanged);
  ASSERT_NE(error.http_error(), nullptr);
  // Errors made by the client have the same body shape as service errors, so callers can read both
  // in one way.
  EXPECT_EQ(error.http_error()->body, R"({"error":"auth_changed"})");
  EXPECT_TRUE(error.is(409, "auth_changed"));
}

// Outer spaces and trailing slashes are removed. Anything but https gives the fallback.
TEST(BaseOrigin, NormalisesOrFallsBack) {
  struct Row {
    const char* input;
    const char* expected;
  };
  const Row rows[] = {
      {"https://api.example.com", "https://api.example.com"},
      {"  https://api.example.com///  ", "https://api.example.com"},
      {"http://api.example.com", "https://fallback"},
      {"ftp://x", "https://fallback"},
      {"", "https://fallback"},
      {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(normalize_origin(row.input, "https://fallback"), row.expected) << row.input;
  }
  EXPECT_TRUE(default_origin().starts_with("https://"));
  EXPECT_FALSE(api_base().ends_with("/"));
}

TEST(BaseOrigin, RecognisesOnlyLoopbackOrigins) {
  EXPECT_TRUE(is_loopback_origin("https://127.0.0.1:4433"));
  EXPECT_TRUE(is_loopback_origin("https://localhost"));
  EXPECT_TRUE(is_loopback_origin("https://[::1]:1"));
  // A plain prefix comparison would accept this name, and the "@" form below too, where
  // "localhost" is only user info and the host is evil.com.
  EXPECT_FALSE(is_loopback_origin("https://127.0.0.1.evil.com"));
  EXPECT_FALSE(is_loopback_origin("https://localhost:80x"));
  EXPECT_FALSE(is_loopback_origin("https://localhost@evil.com"));
  EXPECT_FALSE(is_loopback_origin("http://127.0.0.1"));
}

TEST(BaseOrigin, TestBuildsTakeALoopbackStandInOriginFromTheEnvironment) {
  // The baseline for the refused values: an address that is not loopback or not https must leave
  // this result unchanged.
  const std::string configured = api_base();
  ::setenv("MIRN_TEST_API_ORIGIN", "https://127.0.0.1:4433/", 1);
  EXPECT_EQ(api_base(), "https://127.0.0.1:4433");
  ::setenv("MIRN_TEST_API_ORIGIN", "https://attacker.example", 1);
  EXPECT_EQ(api_base(), configured);
  ::setenv("MIRN_TEST_API_ORIGIN", "http://127.0.0.1:4433", 1);
  EXPECT_EQ(api_base(), configured);
  ::unsetenv("MIRN_TEST_API_ORIGIN");
}

}  // namespace
}  // namespace api
