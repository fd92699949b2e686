/*
 * Pins the exact bytes of the debug formatters: durations, quoted strings and paths, optionals,
 * results, tuples, lists and floats, as well as the I/O error kinds and channel messages. Tables
 * pair an input with its literal text, and the expected text doubles as the failure label in
 * several of them. The formatters nest, so an optional or an error text relies on the same quoting
 * and duration rules that the earlier tests check alone.
 */
#include "utils/debug_fmt.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The unit is the largest one that leaves at least 1 before the point, and seconds are the
// ceiling: 1500ms gives "1.5s", 1234ns gives "1.234µs", 3600s stays "3600s". Trailing zeros go,
// yet a single nanosecond above 1s keeps all nine decimals. Negative input is written as "0ns".
TEST(DebugDuration, UsesTheLargestUnitAndAllSignificantDecimals) {
  struct Row {
    std::chrono::nanoseconds in;
    const char* out;
  } rows[] = {
      {30s, "30s"},  {1500ms, "1.5s"},           {12500us, "12.5ms"},       {250us, "250µs"},    {7ns, "7ns"},
      {0ns, "0ns"},  {1s + 1ns, "1.000000001s"}, {1ms + 1ns, "1.000001ms"}, {1234ns, "1.234µs"}, {3600s, "3600s"},
      {-5ms, "0ns"},
  };
  for (const auto& row : rows) EXPECT_EQ(utils::debug_duration(row.in), row.out) << row.out;
}

// Strings and paths share their escapes and part only on invalid UTF-8: for the byte 0xff,
// debug_str writes the replacement character while debug_path keeps the value visible as \xFF.
// Invisible characters such as U+200B are escaped, Thai letters are not.
TEST(DebugStr, QuotesAndEscapes) {
  struct Row {
    const char* name;
    std::string in;
    std::string str;
    std::string path;
  } rows[] = {
      {"plain", "main", "\"main\"", "\"main\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
      {"controls", std::string("\t\r\n\0x", 5), "\"\\t\\r\\n\\0x\"", "\"\\t\\r\\n\\0x\""},
      {"escape char", "\x1b", "\"\\u{1b}\"", "\"\\u{1b}\""},
      {"thai kept", "ไทย", "\"ไทย\"", "\"ไทย\""},
      {"zero width", "a\u200bb", "\"a\\u{200b}b\"", "\"a\\u{200b}b\""},
      {"invalid utf-8", "/tmp/a\xff", "\"/tmp/a\xEF\xBF\xBD\"", "\"/tmp/a\\xFF\""},
      {"single quote kept", "it's", "\"it's\"", "\"it's\""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(utils::debug_str(row.in), row.str) << row.name;
    EXPECT_EQ(utils::debug_path(row.in), row.path) << row.name;
  }
}

TEST(DebugOption, WritesSomeOrNone) {
  EXPECT_EQ(utils::debug_option(std::optional<bool>(true)), "Some(true)");
  EXPECT_EQ(utils::debug_option(std::optional<bool>(false)), "Some(false)");
  EXPECT_EQ(utils::debug_option(std::optional<bool>()), "None");
  EXPECT_EQ(utils::debug_option(std::optional<int>(3)), "Some(3)");
  // The largest 64-bit unsigned value; a detour through a signed type would print -1.
  EXPECT_EQ(utils::debug_option(std::optional<std::uint64_t>(18446744073709551615u)), "Some(18446744073709551615)");
  EXPECT_EQ(utils::debug_option(std::optional<std::string>("x")), "Some(\"x\")");
  // The value is held as 30000 milliseconds but still printed in seconds, so the stored unit does
  // not show.
  EXPECT_EQ(utils::debug_option(std::optional<std::chrono::milliseconds>(30s)), "Some(30s)");
}

TEST(DebugNotation, ResultsTuplesListsAndFloats) {
  EXPECT_EQ(utils::DEBUG_OK_UNIT, "Ok(())");
  EXPECT_EQ(utils::debug_err_text("Failed to \"start\""), "Err(\"Failed to \\\"start\\\"\")");
  EXPECT_EQ(utils::debug_tuple("HotkeyId", utils::debug_value(3)), "HotkeyId(3)");
  std::vector<std::string> labels{"main", "recording_overlay"};
  EXPECT_EQ(utils::debug_str_list(labels), "[\"main\", \"recording_overlay\"]");
  EXPECT_EQ(utils::debug_str_list({}), "[]");
  // Whole numbers keep ".0" so that they read as floats. Very large and very small values switch
  // to an exponent: 0.0001 is still plain, 1.5e-5 is not.
  struct Row {
    double in;
    const char* out;
  } floats[] = {{1.0, "1.0"},       {0.1, "0.1"},       {-2.5, "-2.5"}, {1e20, "1e20"},
                {1.5e-5, "1.5e-5"}, {0.0001, "0.0001"}, {0.0, "0.0"},   {123456.0, "123456.0"}};
  for (const auto& row : floats) EXPECT_EQ(utils::debug_f64(row.in), row.out) << row.out;
}

TEST(IoKinds, TextsNamesAndErrnoMapping) {
  struct Row {
    int errno_value;
    const char* text;
    const char* name;
  } rows[] = {
      {ENOENT, "not found", "NotFound"},
      {EACCES, "permission denied", "PermissionDenied"},
      {EPERM, "permission denied", "PermissionDenied"},
      {EEXIST, "already exists", "AlreadyExists"},
      {EIO, "other error", "Other"},
      {ELOOP, "filesystem loop or indirection limit (e.g. symlink loop)", "FilesystemLoop"},
  };
  for (const auto& row : rows) {
    auto kind = utils::io_kind_from_errno(row.errno_value);
    EXPECT_EQ(utils::io_kind_text(kind), row.text) << row.errno_value;
    EXPECT_EQ(utils::io_kind_name(kind), row.name) << row.errno_value;
  }
  // Checked by its enumerator, since none of the errno values above leads to it.
  EXPECT_EQ(utils::io_kind_text(utils::IoErrorKind::InvalidData), "invalid data");
}

TEST(ChannelTexts, AreFixed) {
  EXPECT_EQ(utils::CHANNEL_SEND_CLOSED, "sending on a closed channel");
  EXPECT_EQ(utils::CHANNEL_RECV_CLOSED, "receiving on a closed channel");
}

}  // namespace
