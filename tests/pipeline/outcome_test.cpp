// The session results the pipeline builds and the small reads of the live state.
#include "pipeline/outcome.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/records.hpp"
#include "api/unsettled.hpp"
#include "logging/facility.hpp"
#include "pipeline/live.hpp"
#include "pipeline/texts.hpp"
#include "support/temp_dir.hpp"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

TEST(Outcome, FailureBuildersKeepWhatARetryNeeds) {
  logging::CaptureSink logs;
  const auto failed = stt_failed("ws open failed", "s-1");
  EXPECT_EQ(failed.message, texts::STT_FAILED);
  EXPECT_EQ(failed.retry_of, "s-1");
  EXPECT_TRUE(failed.keep_audio);
  EXPECT_FALSE(failed.operation_limit);
  EXPECT_TRUE(logs.contains("STT failure: ws open failed"));

  const auto long_one = keep_long("s-2");
  EXPECT_EQ(long_one.message, texts::KEEP_LONG);
  EXPECT_EQ(long_one.retry_of, "s-2");
  EXPECT_TRUE(long_one.keep_audio);

  struct Case {
    std::string code;
    bool terminal;
  };
  // The last three codes must not match. "operation" is the start of the terminal codes, so a
  // prefix test in either direction would be wrong: the whole code has to be equal.
  for (const auto& c : std::vector<Case>{{"operation_limit", true},
                                         {"operation_expired", true},
                                         {"operation_conflict", true},
                                         {"network", false},
                                         {"operation", false},
                                         {"session_exists", false}}) {
    auto terminal = terminal_operation_failure(c.code, "s-3");
    ASSERT_EQ(terminal.has_value(), c.terminal) << c.code;
    // The assertion above has already compared presence with the expected value, so an empty
    // result here is a correct one with no fields to read.
    if (!terminal) continue;
    EXPECT_EQ(terminal->message, texts::OPERATION_STOPPED);
    EXPECT_EQ(terminal->retry_of, "s-3");
    EXPECT_TRUE(terminal->operation_limit);
    EXPECT_TRUE(terminal->keep_audio);
  }
}

TEST(Outcome, ARejectedSessionLeavesTheBookAndKeepsNothing) {
  const test_support::TempDir dir;
  api::unsettled::Book book(dir.path());
  book.put("s-9", 1'200);
  book.put("s-10", 10);
  const auto rejected = Failure::rejected(book, "s-9", std::string(texts::TOO_LONG_TO_SEND));
  // A default Failure with only the message set is compared as a whole. This proves that the
  // rejected result carries no retry session, no kept audio and no operation limit beyond the
  // defaults.
  Failure expected;
  expected.message = std::string(texts::TOO_LONG_TO_SEND);
  EXPECT_EQ(rejected, expected);
  EXPECT_FALSE(book.get("s-9"));
  // Removal goes by the exact id, so the other open session keeps its entry.
  EXPECT_TRUE(book.get("s-10"));
}

TEST(Outcome, AFailedCommandDeliversNothingAndSaysWhy) {
  telemetry::Span span;
  span.session_id = "s-4";
  const auto done = Done::command_failed(12, span, "make it shorter", "no selection");
  EXPECT_EQ(done.row, 12);
  EXPECT_EQ(done.span, span);
  EXPECT_EQ(done.text, "");
  // The spoken command is kept as the raw text while the deliverable text stays empty, so the
  // words are not lost when the command fails.
  EXPECT_EQ(done.raw, "make it shorter");
  EXPECT_EQ(done.notice, "no selection");
  EXPECT_EQ(done.selection, std::nullopt);
  EXPECT_EQ(done.feature, std::nullopt);
}

TEST(LiveState, GenerationsTimesAndTheMinimumVersion) {
  LiveState state;
  EXPECT_FALSE(state.is_live(1));
  // The last value is the generation. With no live record no generation is live, and with one only
  // its own number is.
  state.LIVE = LiveRecord{new_flag(), std::make_shared<KeyUpSlot>(), {}, {}, 1};
  EXPECT_TRUE(state.is_live(1));
  EXPECT_FALSE(state.is_live(2));

  // An hour past the clock's zero point leaves room for the subtraction below without reaching
  // negative times.
  const auto t0 = utils::Clock::Instant{} + 1h;
  EXPECT_EQ(ms_after(std::nullopt, t0), std::nullopt);
  // Parts of a millisecond are cut off, not rounded: 1,999 microseconds give 1. A time before the
  // start gives 0 instead of wrapping round as an unsigned value, and a missing time stays
  // missing.
  EXPECT_EQ(ms_after(t0 + 1'999us, t0), 1U);
  EXPECT_EQ(ms_after(t0 - 5ms, t0), 0U);
  // The argument order is the reverse of the function above: the earlier time comes first, then
  // the current one.
  EXPECT_EQ(ms_until_now(t0, t0 + 250ms), 250U);
  EXPECT_EQ(ms_until_now(t0 + 1s, t0), 0U);
  EXPECT_EQ(ms_until_now(std::nullopt, t0), std::nullopt);

  api::Me me;
  me.min_version = "4.1.0";
  EXPECT_EQ(min_version_of(me), "4.1.0");
  // An empty version string means no minimum, the same as having no account record.
  me.min_version.clear();
  EXPECT_EQ(min_version_of(me), std::nullopt);
  EXPECT_EQ(min_version_of(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace pipeline
