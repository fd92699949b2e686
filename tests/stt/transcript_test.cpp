/*
 * Checks how a transcript folds JSON token messages into committed and tentative text, refuses
 * unreadable messages and reports service errors. Small builders make the messages, the transcript
 * applies them, and a snapshot of its visible values is compared field by field. Every table row
 * starts from a new transcript, so rows do not depend on one another. Where logging matters, a
 * capture sink is created before the message is applied.
 */
#include "stt/transcript.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logging/facility.hpp"

namespace {

using stt::ErrorKind;
using stt::Transcript;
using stt::TranscriptError;

// The text is pasted in without JSON escaping, so a quote or a backslash in it would change the
// message. tok("a", true) gives {"text":"a","is_final":true}.
std::string tok(std::string_view text, bool final) {
  std::string out = R"({"text":")";
  out += text;
  out += final ? R"(","is_final":true})" : R"(","is_final":false})";
  return out;
}

// The comma goes before each token but the first, so an empty list gives {"tokens":[]}.
std::string msg(std::vector<std::string> tokens) {
  std::string out = R"({"tokens":[)";
  for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? "," : "") + tokens[i];
  return out + "]}";
}

// A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
void apply_ok(Transcript& t, const std::string& m) {
  auto r = t.apply(m);
  ASSERT_TRUE(r.has_value()) << m;
}

// Owns copies of the strings, so a snapshot taken before a message stays as it was when the
// transcript changes. The tables fill it by position, in the order of the fields.
struct State {
  std::string committed, tentative, last_text;
  bool fin_seen, saw_token;
  // In the rows below, the first equals last_text and the second equals committed, both with white
  // space trimmed at the ends.
  std::string raw_with, raw_without;
};

// Filled by position: swapping two neighbours of the same type would still compile and compare the
// wrong values.
State state_of(const Transcript& t) {
  return {t.committed(), t.tentative(), t.last_text(), t.fin_seen(), t.saw_token(),
          t.raw(true), t.raw(false)};
}

// Uses EXPECT, not ASSERT, so that one run lists every field that differs; `name` tells which row
// it was.
void expect_state(const Transcript& t, const State& want, const std::string& name) {
  const State got = state_of(t);
  EXPECT_EQ(got.committed, want.committed) << name;
  EXPECT_EQ(got.tentative, want.tentative) << name;
  EXPECT_EQ(got.last_text, want.last_text) << name;
  EXPECT_EQ(got.fin_seen, want.fin_seen) << name;
  EXPECT_EQ(got.saw_token, want.saw_token) << name;
  EXPECT_EQ(got.raw_with, want.raw_with) << name;
  EXPECT_EQ(got.raw_without, want.raw_without) << name;
}

// Finals are appended to the committed text and each message with tokens replaces the tail: "Hel"
// and "lo" commit "Hello" with " wor" tentative, then a final " world" gives "Hello world" and no
// tail. The last text changes only when the joined text is not blank, so "hi" survives a later "
// ". Only a final token that is exactly "<fin>" or "<end>" is a marker, and of these only "<fin>"
// sets fin_seen.
TEST(Transcript, FoldsMessageSequences) {
  struct Row {
    const char* name;
    std::vector<std::string> messages;
    State want;
  } rows[] = {
      {"empty object changes nothing", {"{}"}, {"", "", "", false, false, "", ""}},
      {"finals then a tentative tail",
       {msg({tok("Hel", true), tok("lo", true), tok(" wor", false)})},
       {"Hello", " wor", "Hello wor", false, true, "Hello wor", "Hello"}},
      {"next final replaces the tail",
       {msg({tok("Hel", true), tok("lo", true), tok(" wor", false)}), msg({tok(" world", true)})},
       {"Hello world", "", "Hello world", false, true, "Hello world", "Hello world"}},
      {"last text survives an empty message",
       {msg({tok("hi", false)}), "{}"},
       {"", "", "hi", false, true, "hi", ""}},
      {"fin marker alone", {msg({tok("<fin>", true)})}, {"", "", "", true, false, "", ""}},
      {"end marker empties the tail",
       {msg({tok("x", false)}), msg({tok("<end>", true)})},
       {"", "", "x", false, true, "x", ""}},
      {"empty final token counts as seen", {msg({tok("", true)})}, {"", "", "", false, true, "", ""}},
      {"non-final fin is text", {msg({tok("<fin>", false)})},
       {"", "<fin>", "<fin>", false, true, "<fin>", ""}},
      {"marker case and spaces are text", {msg({tok("<FIN>", true), tok("<fin> ", true)})},
       {"<FIN><fin> ", "", "<FIN><fin> ", false, true, "<FIN><fin>", "<FIN><fin>"}},
      {"white space tail joins a non-blank text",
       {msg({tok(" สวัสดี ", true)}), msg({tok("\u3000", false)})},
       {" สวัสดี ", "\u3000", " สวัสดี \u3000", false, true, "สวัสดี", "สวัสดี"}},
      {"blank text keeps the older last text",
       {msg({tok("hi", false)}), msg({tok(" ", true)})},
       {" ", "", "hi", false, true, "hi", ""}},
      {"only white space committed",
       {msg({tok(" \u00a0", true)})},
       {" \u00a0", "", "", false, true, "", ""}},
      {"null error code is no report",
       {R"({"error_code":null,"tokens":[{"text":"a","is_final":true}]})"},
       {"a", "", "a", false, true, "a", "a"}},
      {"unknown members are skipped, even twice",
       {R"({"x":{"a":[1,{"b":null}]},"x":2,"finished":true,"tokens":[{"text":"a","start_ms":1,"is_final":true,"confidence":0.5,"z":[]}]} )"},
       {"a", "", "a", false, true, "a", "a"}},
  };
  for (const auto& row : rows) {
    Transcript t;
    for (const auto& m : row.messages) apply_ok(t, m);
    expect_state(t, row.want, row.name);
  }
}

// A known member that is missing in a token, repeated or of the wrong type spoils the whole
// message, while unknown members may repeat. An error code must be written as an integer from 0 to
// 65535: 70000 and -1 are out of range, and 1e2 is refused although it equals 100.
TEST(Transcript, RefusesUnreadableMessagesWithoutChange) {
  const char* rows[] = {
      R"([])",
      R"("text")",
      R"({"tokens":null})",
      R"({"tokens":{}})",
      R"({"tokens":["a"]})",
      R"({"tokens":[{"text":"a"}]})",
      R"({"tokens":[{"is_final":true}]})",
      R"({"tokens":[{"text":1,"is_final":true}]})",
      R"({"tokens":[{"text":"a","is_final":"yes"}]})",
      R"({"tokens":[{"text":"a","text":"b","is_final":true}]})",
      R"({"tokens":[],"tokens":[]})",
      R"({"finished":1})",
      R"({"finished":null})",
      R"({"error_code":70000})",
      R"({"error_code":1.5})",
      R"({"error_code":-1})",
      R"({"error_code":1e2})",
      R"({"error_code":"400"})",
      R"({"error_type":null})",
      R"({"request_id":5})",
      R"({"error_code":1,"error_code":1})",
      R"({} x)",
      R"({"tokens":[]}{})",
      "{\"tokens\":[{\"text\":\"\xff\",\"is_final\":true}]}",
      R"({"tokens":[)",
      "",
  };
  for (const char* row : rows) {
    Transcript t;
    // Gives the transcript both committed and tentative text, so that a refused message which had
    // changed either would show.
    apply_ok(t, msg({tok("keep", true), tok(" tail", false)}));
    const State before = state_of(t);
    auto r = t.apply(row);
    ASSERT_FALSE(r.has_value()) << row;
    // The code is 0 here, but a service error can carry 0 as well, so the kind is what tells them
    // apart. The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(r.error(), (TranscriptError{ErrorKind::BadMessage, 0})) << row;
    expect_state(t, before, row);
  }
}

// The error type is matched exactly, so "Unauthenticated" with a capital becomes provider_error. A
// request id is logged in one form, lower case with hyphens, whether it came plain, in braces or
// as a urn; a "g" among the digits or a hyphen in the wrong place gives "unavailable".
TEST(Transcript, ReportsServiceErrorsAndLogsOnlyCodeKindAndId) {
  struct Row {
    const char* message;
    TranscriptError want;
    const char* log;
  } rows[] = {
      {R"({"error_code":401,"error_type":"unauthenticated","error_message":"secret words"})",
       {ErrorKind::Unauthenticated, 401}, "soniox error 401 unauthenticated request_id=unavailable"},
      {R"({"error_code":403,"error_type":"temp_api_key_session_expired"})",
       {ErrorKind::TempApiKeySessionExpired, 403},
       "soniox error 403 temp_api_key_session_expired request_id=unavailable"},
      {R"({"error_code":400,"error_type":"invalid_request","request_id":"ABC"})",
       {ErrorKind::ProviderError, 400}, "soniox error 400 provider_error request_id=unavailable"},
      {R"({"error_code":0,"request_id":"0123ABCD-4567-89AB-CDEF-0123456789AB"})",
       {ErrorKind::ProviderError, 0},
       "soniox error 0 provider_error request_id=0123abcd-4567-89ab-cdef-0123456789ab"},
      {R"({"error_code":65535,"request_id":"0123abcd456789abcdef0123456789ab"})",
       {ErrorKind::ProviderError, 65535},
       "soniox error 65535 provider_error request_id=0123abcd-4567-89ab-cdef-0123456789ab"},
      {R"({"error_code":500,"request_id":"{0123abcd-4567-89ab-cdef-0123456789ab}"})",
       {ErrorKind::ProviderError, 500},
       "soniox error 500 provider_error request_id=0123abcd-4567-89ab-cdef-0123456789ab"},
      {R"({"error_code":500,"request_id":"urn:uuid:0123abcd-4567-89ab-cdef-0123456789ab"})",
       {ErrorKind::ProviderError, 500},
       "soniox error 500 provider_error request_id=0123abcd-4567-89ab-cdef-0123456789ab"},
      {R"({"error_code":500,"request_id":"0123abcd-4567-89ab-cdef-0123456789ag"})",
       {ErrorKind::ProviderError, 500}, "soniox error 500 provider_error request_id=unavailable"},
      {R"({"error_code":500,"request_id":"0123abcd4-567-89ab-cdef-0123456789ab"})",
       {ErrorKind::ProviderError, 500}, "soniox error 500 provider_error request_id=unavailable"},
      {R"({"tokens":[{"text":"ignored","is_final":true}],"error_code":401,"error_type":"Unauthenticated"})",
       {ErrorKind::ProviderError, 401}, "soniox error 401 provider_error request_id=unavailable"},
  };
  for (const auto& row : rows) {
    // One sink per row, alive before apply(), so the single record expected below belongs to this
    // message.
    logging::CaptureSink sink;
    Transcript t;
    auto r = t.apply(row.message);
    ASSERT_FALSE(r.has_value()) << row.message;
    EXPECT_EQ(r.error(), row.want) << row.message;
    // An error report leaves the transcript as new, even when tokens stand before the error code
    // in the same message.
    expect_state(t, {"", "", "", false, false, "", ""}, row.message);
    const auto records = sink.records();
    // Must stop here on a wrong count, since records[0] is read next.
    ASSERT_EQ(records.size(), 1u) << row.message;
    EXPECT_EQ(records[0].level, logging::Level::Warn);
    // Compares the whole line, so any part of the service's error_message slipping into the log
    // fails the test.
    EXPECT_EQ(records[0].message, row.log);
  }
}

// Unreadable input is told through the return value alone, unlike a service error, which also
// writes one warning.
TEST(Transcript, UnreadableMessageLogsNothing) {
  logging::CaptureSink sink;
  Transcript t;
  EXPECT_FALSE(t.apply("{oops").has_value());
  EXPECT_TRUE(sink.records().empty());
}

}  // namespace
