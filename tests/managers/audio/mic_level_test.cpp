// The capsule's level events and the frames the recorder hands to the stream router.
#include "managers/audio/mic_level.hpp"
#include "manager_fixture.hpp"

namespace {

using namespace manager_test;
using std::chrono::milliseconds;

TEST(MicLevel, SentOnlyWhileTheOverlayIsInUseAndAtMostOncePer33Milliseconds) {
  utils::FakeClock clock;
  bool in_use = false;
  std::vector<std::string> sent;
  auto callback = managers::audio::emit_mic_level(
      clock, {[&] { return in_use; }, [&](const std::string& p) { sent.push_back(p); }});
  // NaN has no JSON form and is sent as null, which keeps the other bands in their places.
  const std::vector<float> levels = {0.0F, 0.5F, 1.0F, std::numeric_limits<float>::quiet_NaN()};
  // A call while the overlay is unused is dropped and does not start the 33 ms interval, as the
  // next call at the same instant is sent.
  callback(levels);
  EXPECT_TRUE(sent.empty());
  in_use = true;
  callback(levels);
  clock.advance(milliseconds(32));
  callback(levels);  // too soon
  // Now exactly 33 ms after the first event: the limit is inclusive, so this one goes out.
  clock.advance(milliseconds(1));
  callback(levels);
  EXPECT_EQ(sent, (std::vector<std::string>{"[0.0,0.5,1.0,null]", "[0.0,0.5,1.0,null]"}));
}

TEST_F(ManagerTest, RecordedFramesReachTheRouterAndLevelsTheOverlay) {
  // Router and callback are set before make(), which hands them to the manager.
  router = std::make_shared<pipeline::StreamRouter>(env.clock);
  std::vector<std::string> sent;
  std::mutex sent_mutex;
  level_callback = managers::audio::emit_mic_level(env.clock, {[] { return true; },
                                                               [&](const std::string& p) {
                                                                 // Guards the list because the callback may run on
                                                                 // another thread than the test.
                                                                 std::lock_guard lock(sent_mutex);
                                                                 sent.push_back(p);
                                                               }});
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  speak(1, 16000);
  auto samples = m.stop_recording("transcribe", m.cancel_generation());
  ASSERT_TRUE(samples);
  // Every 16 kHz frame of the recording went to the router; none while idle.
  EXPECT_EQ(router->frames_pushed() * 256, samples->size());  // the detector's 256-sample frames
  std::lock_guard lock(sent_mutex);
  ASSERT_FALSE(sent.empty());
  // The clock stands still, so the interval lets one event through and the first is the one to
  // inspect.
  EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), ','), 15);  // 16 bands
}

}  // namespace
