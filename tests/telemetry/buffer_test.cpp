// The buffer: rings that keep their newest 200, the uploader's wake-up at 20 waiting
// items, spans closed by delivery, UTC second stamps and once-per-installation events.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace {

using namespace telemetry;
using namespace std::chrono_literals;

// Fills the event ring one past its capacity, each event carrying its own step number so that
// content shows position. The 201st arrival pushes out step 1, which leaves 2 at the front and 201
// at the back.
TEST(Buffer, EventRingKeepsTheNewest200InArrivalOrder) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  // The counter is eight bits wide. 201 fits, but a bound of 255 would never end the loop, because
  // the counter wraps to 0 before it can exceed it.
  for (std::uint8_t i = 1; i <= 201; ++i) {
    buffer.event_at("2026-01-01T00:00:00Z", OnboardingStep{i, 201});
  }
  auto events = buffer.snapshot().events;
  ASSERT_EQ(events.size(), 200u);
  EXPECT_EQ(events.front().event, TelemetryEvent(OnboardingStep{2, 201}));
  EXPECT_EQ(events.back().event, TelemetryEvent(OnboardingStep{201, 201}));
}

TEST(Buffer, SpanRingKeepsTheNewest200) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  // The session id doubles as the arrival number, so the front and back checks below can tell
  // which span was dropped.
  for (int i = 1; i <= 201; ++i) buffer.record_span(Span{.session_id = std::to_string(i)});
  auto spans = buffer.snapshot().spans;
  ASSERT_EQ(spans.size(), 200u);
  EXPECT_EQ(spans.front().session_id, "2");
  EXPECT_EQ(spans.back().session_id, "201");
}

// The threshold counts events and spans together: 10 + 8 = 18 is still silent. The three
// begin_span calls then lift the total to 20 without a signal, since only recording an event or a
// span may raise one.
TEST(Buffer, TwentiethWaitingItemWakesTheUploaderButBeginSpanNever) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  for (int i = 0; i < 10; ++i) buffer.event(RawCopy{});
  for (int i = 0; i < 8; ++i) buffer.record_span(Span{});
  EXPECT_FALSE(buffer.flush().try_take()) << "18 items";
  // Moves an old current span into the ring: 19 items, still no signal from begin_span.
  buffer.begin_span(Span{.session_id = "a"}, clock.now());
  buffer.begin_span(Span{.session_id = "b"}, clock.now());
  EXPECT_FALSE(buffer.flush().try_take()) << "19 items";
  // Moves "b" into the ring behind "a", which makes 18 + 2 = 20 waiting items. "c" stays the
  // current span and is not counted.
  buffer.begin_span(Span{.session_id = "c"}, clock.now());
  EXPECT_FALSE(buffer.flush().try_take()) << "20 items, but through begin_span";
  // The 21st item signals although the count stepped over 20 silently, so the check has to be "at
  // least 20" and not "exactly 20".
  buffer.event(RawCopy{});
  EXPECT_TRUE(buffer.flush().try_take()) << "21 items";
}

// Follows one full cycle of the wake-up: it is raised at 20 items, stays quiet while more arrive,
// and can be raised again only after take() has drained the rings. Consuming the signal with
// try_take() does not re-arm it.
TEST(Buffer, WakeUpIsSentOncePerDrainAndReArmedByTheUploadersTake) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  for (int i = 0; i < 20; ++i) buffer.event(RawCopy{});
  ASSERT_TRUE(buffer.flush().try_take()) << "20 items";
  for (int i = 0; i < 5; ++i) buffer.event(RawCopy{});
  EXPECT_FALSE(buffer.flush().try_take()) << "25 items, the uploader already signalled";
  // 20 + 5 = 25 events are below the limit of 50, so one take empties the ring and the count for
  // the next wake-up restarts from zero.
  ASSERT_EQ(buffer.take(50).events.size(), 25u);
  for (int i = 0; i < 19; ++i) buffer.record_span(Span{});
  EXPECT_FALSE(buffer.flush().try_take()) << "19 items after the drain";
  buffer.record_span(Span{});
  EXPECT_TRUE(buffer.flush().try_take()) << "20 items after the drain";
}

// Starting a span while another is open moves the open one to the ring as it stands. No end-to-end
// marks are added, which the comparison with the whole of `first` would catch.
TEST(Buffer, SecondBeginSpanMovesTheFirstUnchanged) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  Span first{.audio_ms = 900, .t_fin = 120, .session_id = "s1"};
  buffer.begin_span(first, clock.now());
  buffer.begin_span(Span{.session_id = "s2"}, clock.now());
  // The snapshot's spans hold just the moved span. The open one is reachable only through
  // current_span().
  ASSERT_EQ(buffer.snapshot().spans.size(), 1u);
  EXPECT_EQ(buffer.snapshot().spans[0], first);
  ASSERT_TRUE(buffer.current_span());
  EXPECT_EQ(buffer.current_span()->session_id, "s2");
}

// The end-to-end mark is the landing instant minus the release instant, held at zero when the
// paste landed first: -5 ms gives 0. The receipt mark takes the same number, but only when a
// receipt was seen. Without a landing instant both stay unset, even with a receipt.
TEST(Buffer, FinishSpanSetsTheEndToEndMarks) {
  struct Row {
    const char* name;
    std::optional<std::chrono::milliseconds> landed;  // after the release; negative: before it
    bool receipt;
    std::optional<std::uint64_t> e2e, receipt_ms;
  } rows[] = {
      {"no instant", std::nullopt, true, std::nullopt, std::nullopt},
      {"plain paste", 640ms, false, 640, std::nullopt},
      {"verified paste", 812ms, true, 812, 812},
      {"landed before the release", -5ms, true, 0, 0},
  };
  for (const auto& row : rows) {
    utils::FakeClock clock;
    Buffer buffer(clock);
    auto released = clock.now();
    // Marks a span held before closing are replaced, not kept.
    buffer.begin_span(Span{.t_polish = 300, .t_receipt = 1, .e2e_release_ms = 1, .session_id = "s"}, released);
    std::optional<utils::Clock::Instant> landed;
    // The fake clock stands still, so the landing instant is built as an offset from the release.
    // An absent offset stays absent.
    if (row.landed) landed = released + *row.landed;
    buffer.finish_span(landed, row.receipt);
    auto spans = buffer.snapshot().spans;
    ASSERT_EQ(spans.size(), 1u) << row.name;
    EXPECT_EQ(spans[0].e2e_release_ms, row.e2e) << row.name;
    EXPECT_EQ(spans[0].t_receipt, row.receipt_ms) << row.name;
    // Marks that do not belong to the end of the span survive the closing.
    EXPECT_EQ(spans[0].t_polish, 300u) << row.name;
    EXPECT_FALSE(buffer.current_span()) << row.name;
    // A second finish has no span to close.
    buffer.finish_span(released, true);
    EXPECT_EQ(buffer.snapshot().spans.size(), 1u) << row.name;
  }
}

// Fractions of a second are cut off, not rounded. Rounding 23:59:59.999 on 29 February 2024 would
// move the stamp to 1 March.
TEST(Buffer, StampsAreUtcWholeSeconds) {
  using namespace std::chrono;
  struct Row {
    utils::Clock::WallTime wall;
    const char* stamp;
  } rows[] = {
      {sys_days{2026y / 12 / 16} + 8h + 10min + 25s + 987ms, "2026-12-16T08:10:25Z"},
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59Z"},
      {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00Z"},
  };
  for (const auto& row : rows) {
    utils::FakeClock clock(row.wall);
    Buffer buffer(clock);
    buffer.event(FirstPaste{});
    EXPECT_EQ(buffer.snapshot().events.at(0).at, row.stamp);
  }
}

// The marker file is the whole memory of a once-event. Without a folder there is nowhere to keep
// it, so the call records nothing, and a later call with a folder can still succeed.
TEST(Buffer, OnceRecordsOnlyWhileItsMarkerIsMissing) {
  utils::FakeClock clock;
  test_support::TempDir dir;
  Buffer buffer(clock);
  buffer.once("first_launch", AppFirstLaunch{});
  EXPECT_TRUE(buffer.snapshot().events.empty()) << "no folder yet";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  ASSERT_TRUE(buffer.set_dir(dir.path()));
  buffer.once("first_launch", AppFirstLaunch{});
  buffer.once("first_launch", AppFirstLaunch{});
  EXPECT_EQ(buffer.snapshot().events.size(), 1u);
  auto marker = dir.path() / "telemetry.first_launch";
  struct stat st {};
  ASSERT_EQ(::stat(marker.c_str(), &st), 0);
  // Only the owner may read or write the marker, and it stays empty because its existence is the
  // information.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  // Deleting the marker lets the same Buffer record the event again, so the answer comes from the
  // disk and not from a flag in memory.
  std::filesystem::remove(marker);
  buffer.once("first_launch", AppFirstLaunch{});
  EXPECT_EQ(buffer.snapshot().events.size(), 2u);
}

// A link already stands where the marker belongs. The call must not follow it, and it records no
// event either, because the marker could not be created.
TEST(Buffer, OnceMarkerNeverWritesThroughALink) {
  utils::FakeClock clock;
  test_support::TempDir dir, outside;
  auto decoy = outside.path() / "decoy";
  std::ofstream(decoy) << "precious";
  std::filesystem::permissions(decoy, std::filesystem::perms(0644));
  std::filesystem::create_symlink(decoy, dir.path() / "telemetry.first_paste");
  Buffer buffer(clock);
  ASSERT_TRUE(buffer.set_dir(dir.path()));
  buffer.once("first_paste", FirstPaste{});
  EXPECT_TRUE(buffer.snapshot().events.empty());
  std::ifstream in(decoy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  struct stat st {};
  ASSERT_EQ(::stat(decoy.c_str(), &st), 0);
  // The mode is checked besides the content, as setting 0600 through the link would leave the text
  // intact and still change the outside file.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
