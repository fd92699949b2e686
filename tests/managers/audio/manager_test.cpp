// The recording manager on the simulated host: start, stop and cancel in both modes,
// the lazy close on the test clock, vanished devices and the closed-lid microphone.
#include <algorithm>
#include <future>
#include <thread>

#include "manager_fixture.hpp"

namespace {

using namespace manager_test;

// The settings are the defaults apart from the extra buffer, which the fixture sets to 0 so that
// the stop returns without the clock being advanced.
TEST_F(ManagerTest, OnDemandRecordingPadsAShortRecordingAndParksAfterTheStop) {
  auto& m = make();
  EXPECT_EQ(m.mode(), MicrophoneMode::OnDemand);
  EXPECT_FALSE(m.stream_open());
  auto started = m.try_start_recording("transcribe");
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_EQ(started->epoch, 1u);
  EXPECT_TRUE(m.is_recording());
  // The refusal holds even for the binding that owns the running recording.
  EXPECT_EQ(m.try_start_recording("transcribe").error().text, "Already recording");
  speak(1, 8000);
  // A stop from a binding that did not start the recording yields nothing and must leave it
  // running.
  EXPECT_EQ(m.stop_recording("other", m.cancel_generation()), std::nullopt);
  EXPECT_TRUE(m.is_recording());
  auto samples = m.stop_recording("transcribe", m.cancel_generation());
  ASSERT_TRUE(samples);
  // 8000 samples are half a second at 16 kHz. The result is filled up with zeros to 20000, or 1.25
  // seconds, behind the speech.
  ASSERT_EQ(samples->size(), 20000u);
  EXPECT_EQ((*samples)[7999], 0.25F);
  EXPECT_TRUE(std::all_of(samples->begin() + 8000, samples->end(), [](float x) { return x == 0.0F; }));
  EXPECT_FALSE(m.is_recording());
  EXPECT_FALSE(m.stream_open());
  // Parking halts the host stream as well as clearing the manager's open flag.
  EXPECT_FALSE(host.stream_playing(1));
  EXPECT_TRUE(logs.contains("Recording requested for binding transcribe"));
  EXPECT_TRUE(logs.contains("Microphone stream stopped (parked)"));
}

TEST_F(ManagerTest, AlwaysOnKeepsTheStreamOpenAcrossRecordingsAndACancelReturnsTheSamples) {
  change([](auto& s) { s.always_on_microphone = true; });
  auto& m = make();
  ASSERT_TRUE(m.open_at_start());
  EXPECT_TRUE(m.stream_open());
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  // 16128 is 63 frames of 256 samples, so no partial frame blurs the exact size expected below,
  // and it lies just above the 16000 of one second.
  speak(1, 16128);
  auto samples = m.stop_recording("transcribe", m.cancel_generation());
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->size(), 16128u);  // a second or more is not padded
  EXPECT_TRUE(m.stream_open());
  EXPECT_TRUE(host.stream_playing(1));

  ASSERT_TRUE(m.try_start_recording("transcribe"));
  auto cancelled = m.cancel_recording();
  EXPECT_TRUE(cancelled);  // a recording ran, so its (here empty) samples come back
  EXPECT_FALSE(m.is_recording());
  EXPECT_TRUE(m.stream_open());
  EXPECT_EQ(m.cancel_recording(), std::nullopt);  // nothing records any more
  // The opening at start and both recordings share one built stream.
  EXPECT_EQ(count("build_input_stream"), 1u);
}

TEST_F(ManagerTest, OnDemandCancelParksTheStream) {
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  // The optional is engaged although nothing was spoken, because a recording was running.
  ASSERT_TRUE(m.cancel_recording());
  EXPECT_FALSE(m.stream_open());
}

TEST_F(ManagerTest, AStartThatFollowsAStopOrCancelAtOnceKeepsItsStream) {
  // The ended recording's park must not land on the stream the next start just opened.
  auto& m = make();
  // The rounds alternate between cancel and stop, since both park the stream and either could race
  // with the next start.
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(m.try_start_recording("first"));
    // Spins on "Already recording" until the first recording ends, so the second start lands as
    // close as possible to that moment, while the park may still be under way.
    std::thread next([&] {
      while (!m.try_start_recording("second")) {
      }
    });
    if (round % 2 == 0) {
      (void)m.cancel_recording();
    } else {
      (void)m.stop_recording("first", m.cancel_generation());
    }
    // After the join the second recording is known to have started, so a stream found closed here
    // could only have been parked by the first one's end.
    next.join();
    ASSERT_TRUE(m.stream_open()) << "round " << round;
    ASSERT_TRUE(host.stream_playing(1)) << "round " << round;
    // Ends the second recording so that the next round begins idle.
    ASSERT_TRUE(m.cancel_recording());
  }
}

TEST_F(ManagerTest, AlwaysOnThatCannotOpenAtStartRunsOnDemand) {
  // Removes the sole input, so there is no device to open or to fall back to.
  host.unplug(1);
  change([](auto& s) { s.always_on_microphone = true; });
  auto& m = make();
  EXPECT_FALSE(m.open_at_start());
  EXPECT_EQ(m.mode(), MicrophoneMode::OnDemand);
  EXPECT_TRUE(logs.contains("Microphone unavailable at start ("));
  // The fallback changes the running mode and not the stored wish, so a later launch can try
  // always-on again.
  EXPECT_TRUE(env.store.get_settings().always_on_microphone);
  // An explicit switch reports the failure to its caller and leaves the mode as it was.
  auto switched = m.update_mode(MicrophoneMode::AlwaysOn);
  ASSERT_FALSE(switched);
  EXPECT_TRUE(switched.error().text.starts_with("Failed to open recorder: ")) << switched.error().text;
  EXPECT_EQ(m.mode(), MicrophoneMode::OnDemand);
}

// The times, counted from the first stop: a start at 20 s, a check at 35 s, past the first
// deadline of 30 s, then a second stop at 35 s whose own deadline is 65 s. The checks at 64 s and
// 65 s enclose it.
TEST_F(ManagerTest, LazyCloseParksThirtySecondsAfterTheLastRecordingOnly) {
  change([](auto& s) { s.lazy_stream_close = true; });
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));
  EXPECT_TRUE(m.stream_open());
  env.clock.advance(std::chrono::seconds(20));
  ASSERT_TRUE(m.try_start_recording("transcribe"));  // voids the pending close
  env.clock.advance(std::chrono::seconds(15));
  EXPECT_TRUE(m.stream_open());
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));
  env.clock.advance(std::chrono::seconds(29));
  EXPECT_TRUE(m.stream_open());
  EXPECT_FALSE(logs.contains("Closing idle microphone stream"));
  env.clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(m.stream_open());
  // A count of one also shows that the voided close did not log anything.
  EXPECT_EQ(logs.count("Closing idle microphone stream after 30s"), 1u);
  // The next recording reopens the parked stream without building another.
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(1));
  EXPECT_EQ(count("build_input_stream"), 1u);
}

TEST_F(ManagerTest, TheLazyCloseParksOnTheBlockingPoolNotOnTheClocksThread) {
  std::vector<std::function<void()>> pool;
  // Keeps the jobs instead of running them, so the test decides when a close happens. It is set
  // before make(), which passes it on.
  spawn_blocking = [&](std::function<void()> job) {
    pool.push_back(std::move(job));
    return true;
  };
  change([](auto& s) { s.lazy_stream_close = true; });
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));
  env.clock.advance(std::chrono::seconds(30));
  ASSERT_EQ(pool.size(), 1u);
  // Reaching the deadline merely queues the job; the stream stays open until the job runs.
  EXPECT_TRUE(m.stream_open());
  pool[0]();
  EXPECT_FALSE(m.stream_open());
  EXPECT_EQ(logs.count("Closing idle microphone stream after 30s"), 1u);

  // A close still queued when the manager goes away does nothing.
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));
  env.clock.advance(std::chrono::seconds(30));
  ASSERT_EQ(pool.size(), 2u);
  manager.reset();
  // The job outlives the manager here, so it has to notice that the manager is gone before using
  // it. The unchanged log count shows it stopped short of closing.
  pool[1]();
  EXPECT_EQ(logs.count("Closing idle microphone stream after 30s"), 1u);
}

TEST_F(ManagerTest, AVanishedSelectedMicrophoneFallsBackToTheDefaultAndResetsTheSetting) {
  // No device of this name was added to the host, so the selection is already gone when the
  // recording starts.
  change([](auto& s) { s.selected_microphone = "USB Mic"; });
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(1));
  EXPECT_EQ(env.store.get_settings().selected_microphone, std::nullopt);
  ASSERT_EQ(emitter.sent.size(), 1u);
  EXPECT_EQ(emitter.sent[0].first, "settings-changed");
  // The event says "Default" where the store holds no value at all.
  EXPECT_EQ(emitter.sent[0].second, R"({"setting":"selected_microphone","value":"Default"})");

  // A reset that cannot be saved is logged and not announced; the recording still starts.
  ASSERT_TRUE(m.cancel_recording());
  change([](auto& s) { s.selected_microphone = "USB Mic"; });
  // A directory in place of the settings file makes the save fail. It comes after change(), which
  // needs a working save itself.
  std::filesystem::remove(env.file());
  std::filesystem::create_directory(env.file());
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(1));
  EXPECT_EQ(logs.count("settings save failed: settings_save_failed"), 1u);
  // Still the one event from the first reset.
  EXPECT_EQ(emitter.sent.size(), 1u);
}

TEST_F(ManagerTest, ADeviceThatDiesUnderTheLiveStreamIsReopenedOnTheNextStart) {
  host.add_input(mic(2, "USB Mic"));
  change([](auto& s) {
    s.selected_microphone = "USB Mic";
    s.always_on_microphone = true;
  });
  auto& m = make();
  ASSERT_TRUE(m.open_at_start());
  ASSERT_TRUE(host.stream_playing(2));
  // The always-on stream was live on device 2. The manager's open flag alone would not reveal the
  // loss, so the start has to check that the stream still runs.
  host.unplug(2);
  auto started = m.try_start_recording("transcribe");
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_TRUE(logs.contains("Microphone stream is no longer running (device disconnected?); reopening"));
  // Device 2 is gone, so the reopening resolves the device anew and ends on the default, device 1.
  EXPECT_TRUE(host.stream_playing(1));
}

TEST_F(ManagerTest, ClosedLidRecordsFromAnotherMicrophoneThanTheBuiltInOne) {
  // Leaves the built-in and the USB microphone as the candidates, with the built-in one as
  // default, so the lid alone decides between them.
  host.unplug(1);
  host.add_input(mic(3, "MacBook Microphone", 0, four_cc("imic")));
  host.add_input(mic(4, "USB Mic", four_cc("usb ")));
  host.set_default_input(3);
  lid.set(platform::LidState::Closed);
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(4));
  EXPECT_EQ(logs.count("Lid closed: recording from 'USB Mic' instead of the internal mic"), 1u);
  // The stream must be given up first, as a running recording would refuse the next start.
  ASSERT_TRUE(m.cancel_recording());

  // The lid opens: the next start goes back to the built-in microphone.
  lid.set(platform::LidState::Open);
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  EXPECT_TRUE(host.stream_playing(3));
}

TEST_F(ManagerTest, ClamshellMicrophoneIsUsedOnlyWhileTheLidIsShut) {
  host.add_input(mic(2, "Dock Mic"));
  change([](auto& s) { s.clamshell_microphone = "Dock Mic"; });
  auto& m = make();
  // The second member is true for device 1, the host's default, and false for the dock microphone
  // below.
  EXPECT_EQ(m.resolve_device(env.store.get_settings()).device, (InputDevice{1, true}));
  lid.set(platform::LidState::Closed);
  // This test resolves directly rather than through a start, so anything cached while the lid was
  // open is dropped first.
  m.invalidate_device_caches();
  auto resolved = m.resolve_device(env.store.get_settings());
  EXPECT_EQ(resolved.device, (InputDevice{2, false}));
  // Using the clamshell microphone does not count as a lost selection, which would lead a start to
  // reset the user's setting.
  EXPECT_EQ(resolved.vanished_selection, std::nullopt);
}

TEST_F(ManagerTest, TheChannelCannotChangeDuringARecording) {
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  // The error comes back before the recording is touched, so the stop below still returns its
  // samples.
  EXPECT_EQ(m.update_selected_channel(1).error().text, "Cannot change the input channel while recording");
  ASSERT_TRUE(m.stop_recording("transcribe", m.cancel_generation()));
  EXPECT_TRUE(m.update_selected_channel(1));
}

// Picking another microphone mid-dictation keeps everything recorded so far; the
// recording ends on its own microphone and the next one uses the chosen one.
TEST_F(ManagerTest, AMicrophoneChosenDuringARecordingIsTakenWhenTheRecordingEnds) {
  struct Row {
    const char* name;
    bool always_on;
    bool lazy_close;
  };
  // The rows cover the three states a stop can leave the stream in: open for good, open until the
  // lazy close, and parked. A pending microphone change has to take effect from each.
  const Row rows[] = {{"always on", true, false}, {"on demand, lazy close", false, true},
                      {"on demand, parked at once", false, false}};
  host.add_input(mic(2, "USB Mic"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    change([&](auto& s) {
      s.always_on_microphone = row.always_on;
      s.lazy_stream_close = row.lazy_close;
      // The previous row stored "USB Mic"; without the reset this row would start on device 2.
      s.selected_microphone.reset();
    });
    auto& m = make();
    ASSERT_TRUE(m.try_start_recording("transcribe"));
    speak(1, 16000);
    change([](auto& s) { s.selected_microphone = "USB Mic"; });
    // Succeeds during a recording, unlike a channel change, because the switch is put off.
    ASSERT_TRUE(m.update_selected_device());
    EXPECT_TRUE(m.is_recording());
    speak(1, 16000);
    auto samples = m.stop_recording("transcribe", m.cancel_generation());
    ASSERT_TRUE(samples);
    // Counts the spoken value rather than the size, so a gap filled with zeros would show. One
    // frame of 256 samples may be missing: 16000 is 62.5 frames, so the change falls in the middle
    // of one.
    EXPECT_GE(std::count(samples->begin(), samples->end(), 0.25F), 32000 - 256);

    ASSERT_TRUE(m.try_start_recording("transcribe"));
    // The detail of a build call is the device id, and the last one built has to be the newly
    // chosen microphone.
    EXPECT_EQ(calls.details("audio.build_input_stream").back(), "2");
    (void)m.cancel_recording();
    manager.reset();
  }
}

// Values above 1500 ms are cut to it when used, so a stored ten minutes cannot hold up a stop, and
// 2 to the power 62 ms cannot overflow the clock's arithmetic.
TEST_F(ManagerTest, TheExtraBufferIsBoundedByWhatTheSettingsPageOffers) {
  struct Row {
    const char* name;
    std::uint64_t stored_ms;
    std::chrono::milliseconds waited;
  } rows[] = {
      {"a value the page offers", 200, std::chrono::milliseconds(200)},
      {"the page's most", 1'500, std::chrono::milliseconds(1'500)},
      {"ten minutes", 600'000, std::chrono::milliseconds(1'500)},
      {"past the clock's range", std::uint64_t{1} << 62, std::chrono::milliseconds(1'500)},
  };
  for (const auto& row : rows) {
    change([&](auto& s) { s.extra_recording_buffer_ms = row.stored_ms; });
    auto& m = make();
    ASSERT_TRUE(m.try_start_recording("transcribe")) << row.name;
    const auto before = env.clock.pending();
    // The stop blocks on the test clock, which this thread has to advance, so it needs a thread of
    // its own.
    auto stop = std::async(std::launch::async, [&] { return m.stop_recording("transcribe", m.cancel_generation()); });
    // Without this the clock could move before the stop has set its deadline, and the stop would
    // then wait for time that never comes.
    ASSERT_TRUE(env.clock.wait_for_pending(before + 1)) << row.name << ": the stop waits";
    // Stops 1 ms short, so the two checks pin the wait to the exact millisecond, for instance 1499
    // and 1500.
    env.clock.advance(row.waited - std::chrono::milliseconds(1));
    EXPECT_NE(stop.wait_for(std::chrono::seconds(0)), std::future_status::ready) << row.name;
    env.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(stop.get()) << row.name;
    EXPECT_TRUE(logs.contains("Extra recording buffer: sleeping " + std::to_string(row.waited.count()) + "ms before stopping"))
        << row.name;
    // The limit applies to the wait and is not written back to the settings.
    EXPECT_EQ(env.store.get_settings().extra_recording_buffer_ms, row.stored_ms) << row.name << ": kept as stored";
    manager.reset();
  }
}

TEST_F(ManagerTest, ACancelDuringTheExtraBufferEndsTheStopWithoutSamples) {
  change([](auto& s) { s.extra_recording_buffer_ms = 500; });
  auto& m = make();
  ASSERT_TRUE(m.try_start_recording("transcribe"));
  // Read before the stop begins, so a cancel at any later point makes the generation differ from
  // this one and is noticed.
  const auto seen = m.cancel_generation();
  auto stop = std::async(std::launch::async, [&] { return m.stop_recording("transcribe", seen); });
  while (!logs.contains("Extra recording buffer: sleeping 500ms before stopping")) std::this_thread::yield();
  EXPECT_EQ(m.cancel_recording(), std::nullopt);  // the stop owns the samples
  // The clock is never advanced here, so the stop can return only because the cancel wakes its
  // wait.
  EXPECT_EQ(stop.get(), std::nullopt);
  EXPECT_TRUE(logs.contains("Cancellation requested while recording is stopping"));
  EXPECT_TRUE(logs.contains("Recording stop cancelled during extra buffer"));
  EXPECT_TRUE(logs.contains("Recording stop cancelled; discarding captured samples"));
  EXPECT_FALSE(m.is_recording());
}

}  // namespace
