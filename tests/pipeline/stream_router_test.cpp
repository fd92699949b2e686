// The stream router as the session and the capture journal see it: which frames reach
// them, when the first frame is stamped, and how a new dictation or a close ends the
// previous session's channel.
#include "pipeline/stream_router.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../queue/queue_fixture.hpp"
#include "queue/capture/capture.hpp"
#include "utils/clock.hpp"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

std::vector<Frame> drain(utils::Receiver<Frame>& rx) {
  std::vector<Frame> out;
  while (auto next = rx.try_recv()) out.push_back(*next);
  return out;
}

TEST(StreamRouter, FramesReachTheSessionOnlyWhileOpen) {
  utils::FakeClock clock;
  StreamRouter router(clock);
  const std::vector<float> a{0.25F, -0.5F};
  const std::vector<float> b{1.0F};
  router.push(a);  // before the first dictation: dropped
  auto rx = router.begin();
  ASSERT_TRUE(router.capture_id());
  EXPECT_EQ(router.capture_id()->size(), 36U);
  router.push(a);
  router.push(b);
  router.close();
  router.push(b);  // after the close: dropped
  EXPECT_EQ(drain(rx), (std::vector<Frame>{a, b}));
  EXPECT_EQ(rx.try_recv().error(), utils::RecvError::Closed);
}

TEST(StreamRouter, FirstFrameIsStampedOnceAndClearedByTheNextDictation) {
  utils::FakeClock clock;
  StreamRouter router(clock);
  auto rx = router.begin();
  EXPECT_EQ(router.first_frame_at(), std::nullopt);
  const auto t0 = clock.now();
  router.push(std::vector<float>{0.1F});
  clock.advance(30ms);
  router.push(std::vector<float>{0.2F});
  EXPECT_EQ(router.first_frame_at(), t0);

  const auto first_id = router.capture_id();
  auto next_rx = router.begin();
  // The older session's channel ends with what it had; the new dictation starts clean.
  EXPECT_EQ(drain(rx).size(), 2U);
  EXPECT_EQ(rx.try_recv().error(), utils::RecvError::Closed);
  EXPECT_EQ(router.first_frame_at(), std::nullopt);
  EXPECT_NE(router.capture_id(), first_id);
  router.push(std::vector<float>{0.3F});
  EXPECT_EQ(router.first_frame_at(), clock.now());
  EXPECT_EQ(drain(next_rx), (std::vector<Frame>{{0.3F}}));
}

TEST(StreamRouter, AGoneSessionStillStampsTheFirstFrameAndFeedsTheJournal) {
  queue_test::QueueFixture f;
  utils::FakeClock clock;
  StreamRouter router(clock);
  std::optional<utils::Receiver<Frame>> rx = router.begin();
  auto item = queue_test::item(queue_test::ID_A);
  item.last_error = "recording";
  auto journal = queue::capture::Capture::start(f.q, item);
  ASSERT_TRUE(journal);
  journal->allow();
  auto ended = journal->ended();
  router.put_journal(std::move(*journal));
  rx.reset();  // the session has ended
  router.push(std::vector<float>{0.5F, -0.5F});
  EXPECT_EQ(router.first_frame_at(), clock.now());
  router.close();
  router.push(std::vector<float>{0.5F});  // closed: the journal does not get it either
  // Dropping the unfinished journal closes it; what it wrote stays for a retry.
  (void)router.take_journal();
  ended.wait();
  EXPECT_EQ(f.bytes(queue_test::ID_A + ".pcm"), std::string("\xff\x3f\x01\xc0", 4));
}

}  // namespace
}  // namespace pipeline
