// Output mute while recording, its marker, and the recovery after a crash.
#include "manager_fixture.hpp"

namespace {

using namespace manager_test;

// Builds on the base set-up, where output 10 is the default, and turns muting on. The base has to
// run first, as it prepares the folder and devices.
class MuteTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    change([](auto& s) { s.mute_while_recording = true; });
  }
  // value() throws if the host cannot answer, so a failed query cannot pass for an unmuted output.
  bool muted(platform::AudioDeviceId id) { return host.output_muted(id).value(); }
  bool marker() { return std::filesystem::exists(env.folder / "muted-by-mirn"); }
};

TEST_F(MuteTest, MutesWhileRecordingAndRestoresAfterwards) {
  auto& m = make();
  m.apply_mute(m.recording_epoch());  // no open stream yet: nothing to mute
  EXPECT_FALSE(muted(10));
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  m.apply_mute(m.recording_epoch());
  m.apply_mute(m.recording_epoch());  // the second call changes nothing
  EXPECT_TRUE(muted(10));
  EXPECT_TRUE(marker());
  // The file's existence is the whole message; it holds no device or earlier state.
  EXPECT_EQ(std::filesystem::file_size(env.folder / "muted-by-mirn"), 0u);
  EXPECT_EQ(std::filesystem::status(env.folder / "muted-by-mirn").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // One line for two calls: the second must not record the already muted state as the previous
  // one, or the restore would leave the output muted.
  EXPECT_EQ(logs.count("Mute applied (prev_muted=Some(false))"), 1u);
  m.remove_mute();
  EXPECT_FALSE(muted(10));
  EXPECT_FALSE(marker());
  EXPECT_TRUE(logs.contains("Mute removed (restored prev_muted=Some(false))"));
}

TEST_F(MuteTest, AnOutputTheUserHadMutedStaysMutedAndLeavesNoMarker) {
  // Muted before the recording, so the earlier state to restore is muted.
  ASSERT_TRUE(host.set_output_muted(10, true));
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  m.apply_mute(m.recording_epoch());
  // A marker here would make the recovery after a crash undo the user's own mute.
  EXPECT_FALSE(marker());
  m.remove_mute();
  EXPECT_TRUE(muted(10));
}

TEST_F(MuteTest, TheUnmuteReachesTheDeviceThatWasMutedAfterTheDefaultChanged) {
  host.add_output({11, "Headphones"});
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  m.apply_mute(m.recording_epoch());
  // The restore has to use the device remembered when muting; asking for the default again would
  // reach 11 and leave 10 silent.
  host.set_default_output(11);
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));  // parks, which restores
  EXPECT_FALSE(muted(10));
  EXPECT_FALSE(muted(11));
}

// Zero is a valid device id, so it cannot double as the sign for no muted device.
TEST_F(MuteTest, AnOutputNumberedZeroIsMutedAndRestoredLikeAnyOther) {
  host.add_output({0, "Null Output"});
  host.set_default_output(0);
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  m.apply_mute(m.recording_epoch());
  EXPECT_TRUE(muted(0));
  // Moving the default away means the unmute can find device 0 only through the remembered id.
  host.set_default_output(10);
  m.remove_mute();
  EXPECT_FALSE(muted(0));
}

TEST_F(MuteTest, OffMeansNoMute) {
  change([](auto& s) { s.mute_while_recording = false; });
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  m.apply_mute(m.recording_epoch());
  EXPECT_FALSE(muted(10));
}

// The start feedback checks its recording, then mutes; a quick stop or cancel can run in
// between. Its late mute must not leave the output muted after the dictation.
TEST_F(MuteTest, AMuteArrivingAfterTheRecordingEndedLeavesTheOutputAlone) {
  struct Row {
    std::string name;
    std::function<void(AudioRecordingManager&)> end;
  };
  const Row rows[] = {
      {"key released", [](auto& m) { m.advance_recording_epoch(); }},
      {"stop finished", [](auto& m) { ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation())); }},
      {"cancelled", [](auto& m) { (void)m.cancel_recording(); }},
  };
  change([](auto& s) { s.always_on_microphone = true; });  // the stream stays open afterwards
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto& m = make();
    auto started = m.try_start_recording("transcribe");
    ASSERT_TRUE(started);
    row.end(m);
    m.remove_mute();
    // Carries the epoch its recording started with. The restore has already run, so a mute applied
    // now would have nothing left to undo it.
    m.apply_mute(started->epoch);  // the feedback thread, late
    // Rules out the other reason for not muting, a closed stream, so the outdated epoch must be
    // what held it back.
    EXPECT_TRUE(m.stream_open());
    EXPECT_FALSE(muted(10));
    EXPECT_FALSE(marker());
    (void)m.cancel_recording();
    manager.reset();
  }
}

TEST_F(MuteTest, AMuteLeftByACrashIsUndoneAtTheNextStartOnce) {
  {
    auto& m = make();
    ASSERT_TRUE(m.try_start_recording("transcribe"));
    m.apply_mute(m.recording_epoch());
    manager.reset();  // the process dies without restoring
  }
  ASSERT_TRUE(muted(10));
  ASSERT_TRUE(marker());
  // Needs the host and the folder but no manager, so it can run before one exists.
  managers::audio::recover_interrupted_mute(host, env.folder);
  EXPECT_FALSE(muted(10));
  EXPECT_FALSE(marker());
  // The marker went with the first recovery, so this call does nothing and the log count stays at
  // one.
  managers::audio::recover_interrupted_mute(host, env.folder);
  EXPECT_EQ(logs.count("unmuted after a recording that ended without restoring audio"), 1u);
}

}  // namespace
