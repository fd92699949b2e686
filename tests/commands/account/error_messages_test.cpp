/*
 * Pins the text that account_error_message picks for an API error and the operation that met it.
 * One table pairs errors with operations and shows which rule wins when several could apply. The
 * other keeps a 429 error and varies only its body, to check the minutes worked out from
 * retry_after_s. Both compare whole strings, so a change of wording in the function needs the same
 * change here.
 */
#include "commands/account/error_messages.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace commands::account {
namespace {

// The body defaults to JSON null, so a row that gives none has neither attempts_left nor
// retry_after_s to read.
api::ApiError http(std::uint16_t status, std::string code, std::string body = "null") {
  return api::ApiError::http(status, std::move(code), std::move(body));
}

struct Row {
  // Printed when the row fails, since the rows share one EXPECT_EQ.
  const char* name;
  api::ApiError error;
  std::string operation;
  std::string expected;
};

// Precedence is the main point of the rows. LoggedOut beats the logout operation, and logout beats
// 429. A 429 beats the code: otp_wrong with attempts_left 3 gives the too-often text on 429 but
// the three-attempts text on 400. A 400 beats the link_start fallback, which in turn beats the
// general offline text. not_configured has its own text only with status 503 and google together.
TEST(AccountErrorMessage, EachRuleInOrderGivesItsText) {
  // attempts_left is shown only when it is a positive integer, fits a signed 64-bit value and sits
  // at the top level of the body; 0, -2, 3.0, "3", 2^63 and a nested member ask for a new code
  // instead. Offline is told from the kind of error, not its code: a 502 whose code is "network"
  // gets the general text.
  const std::vector<Row> rows = {
      {"own logged_out", api::auth_error(api::AuthErrorKind::LoggedOut), "link_verify",
       "ออกจากระบบแล้ว กรุณาเริ่มเข้าสู่ระบบใหม่"},
      {"logged_out wins over logout", api::auth_error(api::AuthErrorKind::LoggedOut), "logout",
       "ออกจากระบบแล้ว กรุณาเริ่มเข้าสู่ระบบใหม่"},
      {"own auth_changed", api::auth_error(api::AuthErrorKind::AuthChanged), "dictionary",
       "บัญชีเปลี่ยนระหว่างดำเนินการ กรุณาเริ่มใหม่อีกครั้ง"},
      {"auth_changed for logout", api::auth_error(api::AuthErrorKind::AuthChanged), "logout",
       "บัญชีเปลี่ยนระหว่างดำเนินการ กรุณาเริ่มใหม่อีกครั้ง"},
      {"marker failed", api::logout_error(false), "logout",
       "ยังยืนยันการออกจากระบบถาวรไม่ได้ อย่าเพิ่งปิดแอป ตรวจพื้นที่ว่างและสิทธิ์ในเครื่อง "
       "แล้วกดออกจากเครื่องนี้อีกครั้ง"},
      {"cleanup failed", api::logout_error(true), "logout",
       "ออกจากระบบแล้ว แต่ยังลบข้อมูลเข้าสู่ระบบในเครื่องไม่ครบ ลองกดออกจากเครื่องนี้อีกครั้ง"},
      {"credential storage", api::auth_error(api::AuthErrorKind::StorageFailed), "link_verify",
       "ยังบันทึกบัญชีลงเครื่องไม่ได้ อย่าเพิ่งปิดแอป ตรวจพื้นที่ว่างและสิทธิ์ Keychain แล้วลองใหม่"},
      {"logout offline", api::ApiError::network("refused"), "logout", "ออกจากเครื่องนี้แล้ว (แจ้งเซิร์ฟเวอร์ไม่สำเร็จ)"},
      {"logout 429", http(429, "rate_limited", R"({"retry_after_s":61})"), "logout",
       "ออกจากเครื่องนี้แล้ว (แจ้งเซิร์ฟเวอร์ไม่สำเร็จ)"},
      {"link_start 429", http(429, "rate_limited", R"({"retry_after_s":61})"), "link_start",
       "ขอรหัสบ่อยเกินไป ลองใหม่ใน 2 นาที"},
      {"google 429", http(429, "http", R"({"retry_after_s":120})"), "google", "ลองบ่อยเกินไป ลองใหม่ใน 2 นาที"},
      {"google not configured", http(503, "not_configured"), "google", "ตอนนี้เข้าด้วย Google ไม่ได้ ใช้อีเมลแทนได้เลย"},
      {"not_configured for link_start", http(503, "not_configured"), "link_start", "ส่งอีเมลไม่สำเร็จ ลองใหม่"},
      {"not_configured for dictionary", http(503, "not_configured"), "dictionary", "ไม่สำเร็จ ลองใหม่"},
      {"not_configured other status", http(500, "not_configured"), "google", "ไม่สำเร็จ ลองใหม่"},
      {"no account", http(404, "no_account"), "google", "ยังไม่มีบัญชีมิรนที่ใช้อีเมลนี้ ลองบัญชี Google อื่น หรือใช้อีเมลอื่น"},
      {"google expired", http(400, "otp_expired"), "google", "หมดเวลา ลองใหม่อีกครั้ง"},
      {"email unverified", http(403, "email_unverified"), "google", "บัญชี Google นี้ยังไม่ยืนยันอีเมล ใช้อีเมลแทนได้เลย"},
      {"429 elsewhere", http(429, "otp_wrong", R"({"attempts_left":3})"), "link_verify", "ลองบ่อยเกินไป รอสักครู่แล้วลองใหม่"},
      {"429 dictionary", http(429, "http"), "dictionary", "ลองบ่อยเกินไป รอสักครู่แล้วลองใหม่"},
      {"wrong code", http(400, "otp_wrong", R"({"error":"otp_wrong","attempts_left":3})"), "link_verify",
       "รหัสไม่ถูก (เหลือ 3 ครั้ง)"},
      {"wrong code, none left", http(400, "otp_wrong", R"({"attempts_left":0})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, missing", http(400, "otp_wrong", R"({"error":"otp_wrong"})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, text", http(400, "otp_wrong", R"({"attempts_left":"3"})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, fraction", http(400, "otp_wrong", R"({"attempts_left":3.0})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, negative", http(400, "otp_wrong", R"({"attempts_left":-2})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, largest", http(400, "otp_wrong", R"({"attempts_left":9223372036854775807})"), "link_verify",
       "รหัสไม่ถูก (เหลือ 9223372036854775807 ครั้ง)"},
      {"wrong code, past 2^63", http(400, "otp_wrong", R"({"attempts_left":9223372036854775808})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, nested member", http(400, "otp_wrong", R"({"detail":{"attempts_left":3}})"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"wrong code, array body", http(400, "otp_wrong", R"([{"attempts_left":3}])"), "link_verify",
       "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่"},
      {"expired", http(400, "otp_expired"), "link_verify", "รหัสหมดอายุ ขอรหัสใหม่"},
      {"already linked", http(409, "already_linked"), "link_verify", "เครื่องนี้ใช้บัญชีนี้อยู่แล้ว"},
      {"link_start offline", api::ApiError::network(), "link_start", "ส่งอีเมลไม่สำเร็จ ลองใหม่"},
      {"offline", api::ApiError::network(), "link_verify", "ต่อเน็ตก่อนแล้วลองใหม่"},
      {"google offline", api::ApiError::network(), "google", "ต่อเน็ตก่อนแล้วลองใหม่"},
      {"dictionary 400", http(400, "http"), "dictionary", "บันทึกไม่ได้: คำยาวได้ไม่เกิน 64 ตัว คำที่ได้ยินผิดต้องยาว 2 ตัวขึ้นไป"},
      {"400 elsewhere", http(400, "bad_email"), "link_verify", "ข้อมูลไม่ถูกต้อง ตรวจแล้วลองใหม่"},
      {"400 link_start", http(400, "bad_email"), "link_start", "ข้อมูลไม่ถูกต้อง ตรวจแล้วลองใหม่"},
      {"link_start other", http(500, "http"), "link_start", "ส่งอีเมลไม่สำเร็จ ลองใหม่"},
      {"anything else", http(500, "http"), "link_verify", "ไม่สำเร็จ ลองใหม่"},
      {"unknown operation", http(418, "teapot"), "something", "ไม่สำเร็จ ลองใหม่"},
      {"codes are case-sensitive", http(401, "Logged_Out"), "link_verify", "ไม่สำเร็จ ลองใหม่"},
      {"codes match whole", http(401, "logged_out "), "link_verify", "ไม่สำเร็จ ลองใหม่"},
      {"network is not a code", http(502, "network"), "link_verify", "ไม่สำเร็จ ลองใหม่"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(account_error_message(row.error, row.operation), row.expected) << row.name;
  }
}

// The numeric rows fit (seconds + 59) / 60 with the division cut toward zero: 61 gives 120 / 60 =
// 2, 0 gives 59 / 60 = 0, and -120 gives -61 / 60 = -1. For the largest 64-bit value the sum
// itself would overflow, so the rounding up has to be done without that addition.
TEST(AccountErrorMessage, RateLimitMinutesComeFromRetryAfter) {
  struct Minutes {
    const char* body;
    // Kept as text so that it can be joined into the expected sentence.
    const char* minutes;
  };
  // A value that is not a signed 64-bit integer at the top level of an object falls back to 60
  // minutes; even 120.0 does, being a fraction type in JSON. A repeated key counts with its last
  // value: 130 gives 189 / 60 = 3, where 61 would give 2.
  const std::vector<Minutes> rows = {
      {R"({"retry_after_s":61})", "2"},
      {R"({"retry_after_s":60})", "1"},
      {R"({"retry_after_s":59})", "1"},
      {R"({"retry_after_s":1})", "1"},
      {R"({"retry_after_s":0})", "0"},
      {R"({"retry_after_s":3600})", "60"},
      {R"({"retry_after_s":-1})", "0"},
      {R"({"retry_after_s":-60})", "0"},
      {R"({"retry_after_s":-119})", "-1"},
      {R"({"retry_after_s":-120})", "-1"},
      {R"({"retry_after_s":-9223372036854775808})", "-153722867280912929"},
      {R"({"retry_after_s":9223372036854775807})", "153722867280912931"},
      {R"({"retry_after_s":9223372036854775808})", "60"},
      {R"({"retry_after_s":100000000000000000000})", "60"},
      {R"({"retry_after_s":61.5})", "60"},
      {R"({"retry_after_s":120.0})", "60"},
      {R"({"retry_after_s":"61"})", "60"},
      {R"({"retry_after_s":null})", "60"},
      {R"({"retry_after_s":true})", "60"},
      {R"({})", "60"},
      {R"({"error":"rate_limited","retry_after_s":61,"retry_after_s":130})", "3"},
      {R"({"limits":{"retry_after_s":61}})", "60"},
      {R"([61])", "60"},
      {"null", "60"},
      {"not json", "60"},
  };
  for (const auto& row : rows) {
    // The same error goes through link_start and google, which must agree on the minutes and
    // differ only in the words before them.
    const auto error = http(429, "rate_limited", row.body);
    EXPECT_EQ(account_error_message(error, "link_start"), std::string("ขอรหัสบ่อยเกินไป ลองใหม่ใน ") + row.minutes + " นาที")
        << row.body;
    EXPECT_EQ(account_error_message(error, "google"), std::string("ลองบ่อยเกินไป ลองใหม่ใน ") + row.minutes + " นาที")
        << row.body;
  }
}

}  // namespace
}  // namespace commands::account
