// The pieces for stored audio and the preflight: the route a recording takes under a
// grant, the WAV bytes of an upload, the version check, the frontmost bundle id and the
// paced player.
#include "pipeline/stored_audio.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_pasteboard.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_clock.hpp"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

// Builds a grant from the limits and transport a test varies; the session id is the same for all
// of them. Leaving out chunk_seconds gives a grant that offers no chunk length, which rules out
// chunking even when a plan exists.
api::SttSession grant(std::string transport, std::uint32_t max_seconds, std::uint64_t max_bytes,
                      std::optional<std::uint32_t> chunk_seconds = std::nullopt) {
  api::SttSession g;
  g.transport = std::move(transport);
  g.session_id = "s";
  g.max_seconds = max_seconds;
  g.max_bytes = max_bytes;
  g.chunk_seconds = chunk_seconds;
  return g;
}

TEST(StoredAudio, RouteOfAStoredRecording) {
  struct Case {
    std::string name;
    api::SttSession grant;
    // Length in bytes, not samples: at 32,000 bytes per second, 64,000 is two seconds.
    std::uint64_t pcm;
    PlanState plan;
    Route route;
  };
  const auto batch = [](std::uint64_t bytes) { return Route{RouteKind::Batch, bytes}; };
  // A chunked route carries the size of one chunk, whereas the batch route above carries the whole
  // recording's length.
  const auto chunked = [](std::uint64_t bytes) { return Route{RouteKind::Chunked, bytes}; };
  const Route stream{RouteKind::Stream, 0};
  const Route too_long{RouteKind::TooLong, 0};
  // The cap is the smaller of max_seconds × 32,000 and max_bytes less the 44-byte header, rounded
  // down to an even count: 1,045 gives 1,001, so 1,000 bytes fit and 1,001 do not. Past the cap,
  // 120 s chunks give 3,840,000 bytes unless a 100 s cap cuts them to 3,200,000. The 141 s row
  // holds a single byte that would fit the cap, yet a manifest still demands usable chunks.
  const std::vector<Case> cases{
      {"streaming transport", grant("stream", 300, 0), 1'000'000, PlanState::None, stream},
      {"streaming ignores a plan without manifest", grant("", 300, 0), 1, PlanState::WithoutManifest, stream},
      {"a manifest plan under streaming is too long", grant("stream", 300, 0, 120), 1, PlanState::WithManifest,
       too_long},
      {"batch within the byte limit", grant("batch", 300, 1'045), 1'000, PlanState::None, batch(1'000)},
      {"one byte over the limit without a plan", grant("batch", 300, 1'045), 1'001, PlanState::None, too_long},
      {"the seconds limit is the smaller", grant("batch", 2, 10'000'000), 64'000, PlanState::None, batch(64'000)},
      {"a byte limit of 44 or less caps at 0", grant("batch", 300, 44), 0, PlanState::None, batch(0)},
      {"below the header", grant("batch", 300, 10), 2, PlanState::None, too_long},
      {"an odd limit is rounded down", grant("batch", 300, 1'047), 1'003, PlanState::None, too_long},
      {"too long with a plan: chunks", grant("batch", 600, 20'000'044, 120), 30'000'000,
       PlanState::WithoutManifest, chunked(3'840'000)},
      {"chunks are cut to the cap", grant("batch", 100, 20'000'044, 120), 30'000'000,
       PlanState::WithoutManifest, chunked(3'200'000)},
      {"89 s chunks are unusable", grant("batch", 600, 20'000'044, 89), 30'000'000, PlanState::WithoutManifest,
       too_long},
      {"90 s chunks are usable", grant("batch", 600, 20'000'044, 90), 30'000'000, PlanState::WithoutManifest,
       chunked(2'880'000)},
      {"140 s chunks are usable", grant("batch", 600, 20'000'044, 140), 30'000'000, PlanState::WithManifest,
       chunked(4'480'000)},
      {"141 s chunks are unusable", grant("batch", 600, 20'000'044, 141), 1, PlanState::WithManifest, too_long},
      {"no chunk length", grant("batch", 600, 20'000'044), 30'000'000, PlanState::WithoutManifest, too_long},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route(c.grant, c.pcm, c.plan), c.route) << c.name;
  }
}

TEST(StoredAudio, WavImageOfAnUpload) {
  const std::vector<std::uint8_t> header{
      'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
      0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  EXPECT_EQ(wav({}), header);
  // Four payload bytes make 44 + 4 = 48. The size at offset 4 leaves out the first 8 bytes, hence
  // 40, and the one at offset 40 counts the payload alone. Samples must follow in their original
  // byte order.
  auto image = wav({0x01, 0x80, 0xff, 0x7f});
  ASSERT_EQ(image.size(), 48U);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 4, image.begin() + 8), (std::vector<std::uint8_t>{40, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 40, image.end()),
            (std::vector<std::uint8_t>{4, 0, 0, 0, 0x01, 0x80, 0xff, 0x7f}));
}

TEST(StoredAudio, AnAppIsOutdatedOnlyBelowAReadableMinimum) {
  struct Case {
    std::string current;
    std::optional<std::string> minimum;
    bool outdated;
  };
  // Parts compare as numbers, so 10.0.0 is above 9.9.9 although it sorts lower as text. A version
  // needs exactly three parts that fit an unsigned 64-bit integer: 18446744073709551615 is
  // accepted, one more overflows and makes the minimum unreadable. A leading plus is tolerated, a
  // minus or a space is not, and an unreadable version on either side means not outdated.
  const std::vector<Case> cases{
      {"4.0.0", "4.0.1", true},      {"4.0.0", "4.0.0", false},    {"4.0.0", "4.1", false},
      {"10.0.0", "9.9.9", false},    {"4.0.0", std::nullopt, false}, {"4.0.0", "+4.+0.+2", true},
      {"4.0.0", "4.0.-1", false},    {"4.0.0", "4.0. 1", false},   {"4.0.0", "4.0.1.0", false},
      {"4.0.0", "", false},          {"x", "9.9.9", false},        {"4.0.0", "18446744073709551616.0.0", false},
      {"4.0.0", "18446744073709551615.0.0", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outdated(c.current, c.minimum), c.outdated) << c.current << " vs " << c.minimum.value_or("none");
  }
}

TEST(StoredAudio, FrontmostBundleId) {
  platform::sim::SimClock clock;
  platform::sim::Recorder calls{clock};
  platform::sim::SimPasteboard board{calls};
  platform::sim::SimDesktop desktop{calls, board};
  // Clearing first keeps the check independent of whatever app the simulated desktop starts with.
  desktop.clear_frontmost();
  EXPECT_EQ(frontmost_bundle_id(desktop.workspace), "");
  desktop.focus({"com.example.notes", 901, "AXTextField", "", ""});
  EXPECT_EQ(frontmost_bundle_id(desktop.workspace), "com.example.notes");
}

TEST(StoredAudio, ThePacedPlayerSendsATenthOfASecondEveryTenthOfASecond) {
  utils::FakeClock clock;
  runtime::Runtime rt{{.worker_threads = 1}};
  // 0.25 s of audio and an odd last byte: three pieces (1600, 1600, 800 samples).
  Pcm pcm(8'001, 0);
  pcm[0] = 0xff;  // 32767 → 1.0
  pcm[1] = 0x7f;
  pcm[2] = 0x01;  // -32767 → -1.0
  pcm[3] = 0x80;
  auto rx = paced(rt, clock, pcm);
  std::vector<std::size_t> sizes;
  std::vector<std::chrono::milliseconds> at;
  const auto t0 = clock.now();
  for (;;) {
    // The deadline runs on the real clock because the fake one moves only when this loop advances
    // it; a stalled player then fails the Closed check below instead of hanging the test.
    auto next = rx.recv_until(utils::real_clock(), utils::real_clock().now() + 10s);
    if (!next) {
      EXPECT_EQ(next.error(), utils::RecvError::Closed);
      break;
    }
    if (sizes.empty()) {
      EXPECT_EQ((*next)[0], 1.0F);
      EXPECT_EQ((*next)[1], -1.0F);
    }
    sizes.push_back(next->size());
    at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - t0));
    // The player must already be waiting on the fake clock before it is advanced. Advancing first
    // would let it start its wait from the later time, with nobody left to wake it. This holds
    // after the last piece too, so the channel closes after a final 100 ms.
    ASSERT_TRUE(clock.wait_for_pending(1));
    clock.advance(100ms);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1'600, 1'600, 800}));
  EXPECT_EQ(at, (std::vector<std::chrono::milliseconds>{0ms, 100ms, 200ms}));
}

}  // namespace
}  // namespace pipeline
