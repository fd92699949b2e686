/*
 * Drives AudioRecorder through open, start, stop, park and close on simulated devices, and checks
 * what is recorded, when a stream is kept, resumed or rebuilt, and which error a failure gives. A
 * typical test opens a device, calls the fixture's start(), which returns once the worker has
 * taken the command, pushes audio, waits for delivery and inspects what stop() returns. Further
 * evidence comes from the host's recorded calls and the captured log lines. Time moves only when a
 * test advances the clock, so a stop that must run into the pause time-out goes through
 * stop_advancing(). Tests that call recorder.start() directly do so where no audio is pushed after
 * it.
 */
#include "audio_toolkit/audio/recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "recorder_fixture.hpp"

namespace audio_toolkit::audio {
namespace {

using namespace std::chrono_literals;
using audio_test::mic;
using platform::SampleFormat;

// Starts without devices, since the test below registers its own from id 1 upwards.
class RecorderFormatsTest : public audio_test::RecorderTest {};

// Every supported device shape yields a 16 kHz mono recording of what was said, cut into
// 256-sample frames, whatever the device's rate, sample format and channel count.
TEST_F(RecorderFormatsTest, RecordsAToneFromEveryRateFormatAndChannelCount) {
  const std::uint32_t rates[] = {8000, 16000, 44100, 48000};
  const SampleFormat formats[] = {SampleFormat::I8, SampleFormat::I16, SampleFormat::I32,
                                  SampleFormat::U8, SampleFormat::F32};
  const std::uint16_t channel_counts[] = {1, 2, 6};
  platform::AudioDeviceId id = 1;
  for (auto rate : rates) {
    for (auto format : formats) {
      for (auto channels : channel_counts) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz " << platform::sample_format_name(format)
                                          << " ×" << channels);
        host.add_input(mic(id, "Mic " + std::to_string(id), rate, channels, format));
        AudioRecorder recorder(host, clock);
        // The detector sets the frame length even though mode 0 records everything: with it frames
        // have 256 samples, while the tests without a detector see 480.
        recorder.with_vad(std::make_unique<ThresholdVad>(0.5f), 29, 104);
        std::vector<std::size_t> frame_sizes;
        recorder.with_frame_callback([&](std::span<const float> f) { frame_sizes.push_back(f.size()); });
        ASSERT_TRUE(recorder.open(InputDevice{id, false}));
        auto ready = start(recorder);
        ASSERT_TRUE(ready);
        const std::size_t input = rate / 2;  // half a second
        speak(id, audio_test::tone(440, rate, input, 0.5), rate, format, channels);
        auto recording = recorder.stop();
        ASSERT_TRUE(recording);

        // Audio already at 16 kHz isn't resampled and has no delay. Otherwise the resampler's
        // delay comes first in the recording and shifts all positions checked below.
        const std::size_t delay = rate == 16000 ? 0 : FftResampler(rate, 16000, 1024).output_delay();
        // Half a second is 8000 output samples at every rate, for example 22050 * 16000 / 44100,
        // plus the delay.
        const std::size_t wanted = delay + input * 16000 / rate;
        EXPECT_GE(recording->size(), wanted);
        // The upper bound leaves room for the padding of the last frame and up to 2048 further
        // samples.
        EXPECT_LT(recording->size(), wanted + 256 + 2048);
        EXPECT_EQ(recording->size() % 256, 0u);
        EXPECT_EQ(frame_sizes.size() * 256, recording->size());
        EXPECT_TRUE(std::all_of(frame_sizes.begin(), frame_sizes.end(), [](auto n) { return n == 256; }));
        // Skipping 800 samples (50 ms) after the delay avoids the tone's onset. The 4000 samples
        // that remain hold exactly 110 cycles of 440 Hz, so the measurement isn't smeared by a
        // partial cycle.
        std::span<const float> steady(recording->data() + delay + 800, 4000);
        EXPECT_EQ(audio_test::dominant_frequency(steady, 16000, 300, 600, 20), 440);
        // All channels carry the same signal, so bringing them down to mono must leave the level
        // at 0.5.
        EXPECT_NEAR(audio_test::amplitude_at(steady, 440, 16000), 0.5, 0.03);
        ++id;
      }
    }
  }
}

// Two devices that differ in rate, channel count and format: the default one matches the 16 kHz
// mono output, the other needs conversion.
class AudioRecorderTest : public audio_test::RecorderTest {
 protected:
  void SetUp() override {
    host.add_input(mic(1, "Desk Mic", 16000));
    host.add_input(mic(2, "Headset", 48000, 2, SampleFormat::I16));
    host.set_default_input(1);
  }
  // Being a member of the derived class, the recorder is destroyed before the host and clock of
  // the base fixture that it was given.
  AudioRecorder recorder{host, clock};
};

TEST_F(AudioRecorderTest, StopReturnsTheRecordingAndKeepsTheStreamOpen) {
  ASSERT_TRUE(recorder.open(std::nullopt));
  // The flag in InputDevice tells that the device was taken as the default rather than asked for
  // by id.
  EXPECT_EQ(recorder.current_device(), (InputDevice{1, true}));
  auto ready = start(recorder);
  ASSERT_TRUE(ready);
  auto said = audio_test::tone(300, 16000, 1000);
  speak(1, said, 16000);
  EXPECT_TRUE(ready->recv().has_value());  // the first audio was processed
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  ASSERT_EQ(recording->size(), 1440u);  // three 480-sample frames, the last padded
  // Only the 1000 samples that were said are compared; the other 440 of the 1440 are padding.
  EXPECT_TRUE(std::equal(said.begin(), said.end(), recording->begin()));
  EXPECT_EQ(count("build_input_stream"), 1u);
  EXPECT_TRUE(host.stream_playing(1));
}

// Calls recorder.start() without waiting for the worker and pushes no audio, so the ready signal
// can only end by being closed.
TEST_F(AudioRecorderTest, StopRightAfterStartClosesTheReadySignalUnanswered) {
  ASSERT_TRUE(recorder.open(std::nullopt));
  auto ready = recorder.start(0);
  ASSERT_TRUE(ready);
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  EXPECT_TRUE(recording->empty());
  EXPECT_FALSE(ready->recv().has_value());
}

TEST_F(AudioRecorderTest, ASecondStartDiscardsTheFirstRecording) {
  ASSERT_TRUE(recorder.open(std::nullopt));
  auto first = recorder.start(0);
  ASSERT_TRUE(first);
  auto second = start(recorder);
  ASSERT_TRUE(second);
  // No audio has arrived yet, so the superseded recording's signal must close without a value.
  EXPECT_FALSE(first->recv().has_value());
  // Exactly one 480-sample frame, so the comparison below needs no allowance for padding.
  speak(1, std::vector<float>(480, 0.25f), 16000);
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  EXPECT_EQ(*recording, std::vector<float>(480, 0.25f));
}

TEST_F(AudioRecorderTest, LevelCallbackReceivesSixteenBandsWhileRecording) {
  std::vector<std::vector<float>> levels;
  std::mutex m;
  recorder.with_level_callback([&](std::span<const float> l) {
    // The callback and the test both touch levels, and the callback may run on another thread, so
    // each side takes the lock.
    std::lock_guard lock(m);
    levels.emplace_back(l.begin(), l.end());
  });
  ASSERT_TRUE(recorder.open(std::nullopt));
  ASSERT_TRUE(start(recorder));
  speak(1, audio_test::tone(1000, 16000, 1600), 16000);
  ASSERT_TRUE(recorder.stop());
  std::lock_guard lock(m);
  ASSERT_FALSE(levels.empty());
  EXPECT_LE(levels.size(), 2u);  // one analysis per 512-sample window at most
  EXPECT_EQ(levels.front().size(), 16u);
}

TEST_F(AudioRecorderTest, ClosedRecorderRefusesStartAndStop) {
  auto started = recorder.start(0);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), (RecorderError{CaptureErrorCode::Internal, "Recorder is not open"}));
  auto stopped = recorder.stop();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text, "Recorder is not open");
  // On a recorder that was never opened, park() and close() must do nothing, and the refused start
  // and stop must not have reached the host either.
  recorder.park();
  recorder.close();
  EXPECT_TRUE(calls.calls().empty());
}

// Opening while a stream is healthy succeeds without switching, so callers can't take success as
// proof that they got the device they asked for. They have to compare current_device(), or park or
// close first.
TEST_F(AudioRecorderTest, OpenOnAHealthyStreamKeepsItWhateverDeviceIsAsked) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  EXPECT_EQ(recorder.current_device(), (InputDevice{1, false}));
  EXPECT_EQ(count("build_input_stream"), 1u);
}

TEST_F(AudioRecorderTest, ParkedStreamResumesOnTheSameDeviceAndRebuildsOnAnother) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  // A second park must not pause again, so the count below stays at one.
  recorder.park();
  EXPECT_TRUE(recorder.parked());
  EXPECT_EQ(count("pause_stream"), 1u);
  EXPECT_FALSE(host.stream_playing(1));

  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  EXPECT_FALSE(recorder.parked());
  EXPECT_EQ(count("build_input_stream"), 1u);
  // One play from the first open and one from the resume, on the same built stream.
  EXPECT_EQ(count("play_stream"), 2u);

  recorder.park();
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  EXPECT_TRUE(logs.contains("Rebuilding parked microphone stream: input device changed"));
  EXPECT_EQ(count("build_input_stream"), 2u);
  EXPECT_EQ(recorder.current_device(), (InputDevice{2, false}));
  // The stream of device 1 must be gone once device 2 has its own.
  EXPECT_EQ(host.live_streams(), 1u);
}

TEST_F(AudioRecorderTest, FailedResumeRebuildsWithItsReason) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  // The scripted failure stays in force, so it first defeats the resume and then the start of the
  // rebuilt stream. That is why the log gives the reason for the rebuild while open() returns the
  // error of the second attempt.
  fail("play_stream", "server busy");
  auto opened = recorder.open(InputDevice{1, false});
  EXPECT_TRUE(logs.contains(
      "Rebuilding parked microphone stream: A backend-specific error has occurred: server busy"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "Failed to start microphone stream: server busy");
  EXPECT_EQ(recorder.current_device(), std::nullopt);
}

TEST_F(AudioRecorderTest, StreamErrorWhileParkedRebuildsAtTheNextOpen) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  // An error on a parked stream only sets the failed flag; nothing is rebuilt until the next open,
  // which also clears the flag.
  host.raise_stream_error(1, platform::StreamFault::Backend);
  EXPECT_TRUE(recorder.has_stream_failed());
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  EXPECT_TRUE(logs.contains("Rebuilding parked microphone stream: stream failed while parked"));
  EXPECT_FALSE(recorder.has_stream_failed());
  EXPECT_EQ(count("build_input_stream"), 2u);
}

TEST_F(AudioRecorderTest, ChangingTheChannelClosesOnlyAParkedRecorder) {
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  recorder.park();
  // No channel was selected before, so this changes nothing and the parked stream survives.
  recorder.select_channel(std::nullopt);
  EXPECT_TRUE(recorder.parked());
  // A real change closes the parked stream, because it was built for the old selection. Channels
  // are numbered from 0 here but from 1 in the log, so 1u shows up as "2".
  recorder.select_channel(1u);
  EXPECT_FALSE(recorder.parked());
  EXPECT_EQ(recorder.current_device(), std::nullopt);
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  EXPECT_TRUE(logs.contains("Using selected input channel: 2"));
}

TEST_F(AudioRecorderTest, SelectedChannelIsRecordedAlone) {
  recorder.select_channel(1u);
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  ASSERT_TRUE(start(recorder));
  std::vector<std::int16_t> frames;
  for (int i = 0; i < 4800; ++i) {
    frames.push_back(16384);  // left: 0.5
    frames.push_back(-8192);  // right: −0.25
  }
  host.push_samples(2, frames);
  ASSERT_TRUE(host.wait_delivered(2));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  // 4800 frames at 48 kHz become about 1600 samples, so index 1000 lies well past the resampler's
  // start. Averaging both channels would give 0.125 here instead of -0.25.
  EXPECT_NEAR((*recording)[1000], -0.25f, 1e-3);
}

TEST_F(AudioRecorderTest, OpenErrorsCarryTheirKindAndText) {
  // One way for open() to fail: script prepares the host, device is what is asked for (none means
  // the default), and expected holds both the kind and the exact text.
  struct Row {
    std::string name;
    std::function<void()> script;
    std::optional<InputDevice> device;
    RecorderError expected;
  };
  // Unlike the fixture's fail(), which reports the general backend code, this one sets the
  // platform code, and that code decides the CaptureErrorCode. A server that is down therefore has
  // its own kind but the same text as a missing default device.
  auto refuse = [&](const char* op, std::string_view code, const std::string& detail) {
    calls.fail(std::string("audio.") + op, platform::PlatformError{std::string(code), detail});
  };
  const Row rows[] = {
      {"no default", [&] { host.set_default_input(std::nullopt); }, std::nullopt,
       {CaptureErrorCode::NoInputDevice, "No input device found"}},
      {"server away", [&] { refuse("default_input", platform::AUDIO_SERVER_DOWN, "Connection refused"); },
       std::nullopt, {CaptureErrorCode::ServerUnavailable, "No input device found"}},
      {"build refused",
       [&] { fail("build_input_stream", "busy"); },
       InputDevice{1, false}, {CaptureErrorCode::StreamFailed, "Failed to build input stream: busy"}},
      {"device held elsewhere",
       [&] { refuse("build_input_stream", platform::AUDIO_BUSY, "Device or resource busy"); },
       InputDevice{1, false}, {CaptureErrorCode::Busy, "Failed to build input stream: Device or resource busy"}},
      {"permission",
       [&] { refuse("build_input_stream", platform::AUDIO_PERMISSION_DENIED, "Access denied"); },
       InputDevice{1, false},
       {CaptureErrorCode::PermissionDenied, "Failed to build input stream: Access denied"}},
      // The words of a detail never decide the kind.
      {"denial wording from the server",
       [&] { fail("build_input_stream", "Permission Denied by policy"); },
       InputDevice{1, false},
       {CaptureErrorCode::StreamFailed, "Failed to build input stream: Permission Denied by policy"}},
      {"device vanished", [] {}, InputDevice{99, false},
       {CaptureErrorCode::DeviceGone, "Failed to fetch preferred config: no such device"}},
      {"config unreadable",
       [&] { fail("default_input_config", "gone"); },
       InputDevice{1, false}, {CaptureErrorCode::StreamFailed, "Failed to fetch preferred config: gone"}},
      {"play refused",
       [&] { fail("play_stream", "no"); },
       InputDevice{1, false}, {CaptureErrorCode::StreamFailed, "Failed to start microphone stream: no"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host.set_default_input(1);
    // Scripted failures outlast a row, and the first row removes the default device, so both are
    // put back before the next script runs.
    for (auto op : {"build_input_stream", "default_input_config", "play_stream", "default_input"}) {
      calls.clear_failure(std::string("audio.") + op);
    }
    row.script();
    // A new recorder for each row, so no stream or cached config from an earlier row can influence
    // the result.
    AudioRecorder fresh(host, clock);
    auto opened = fresh.open(row.device);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), row.expected);
    EXPECT_EQ(fresh.current_device(), std::nullopt);
    // Matters most for "play refused", where a stream was already built and must be torn down
    // again.
    EXPECT_EQ(host.live_streams(), 0u);
  }
}

// A hole the server hands back in place of samples is audio the recording lost.
TEST_F(AudioRecorderTest, HolesInTheStreamCountAsDroppedAudio) {
  // The count in the log is in frames at the device's rate, before resampling: 9600 interleaved
  // stereo samples on device 2 are 4800 dropped, while for mono device 1 both numbers agree.
  struct Row {
    platform::AudioDeviceId device;
    std::size_t hole;  // interleaved samples
    std::size_t dropped;
  };
  const Row rows[] = {{1, 1600, 1600}, {2, 9600, 4800}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    AudioRecorder fresh(host, clock);
    ASSERT_TRUE(fresh.open(InputDevice{row.device, false}));
    ASSERT_TRUE(start(fresh));
    host.push_hole(row.device, row.hole);
    ASSERT_TRUE(host.wait_delivered(row.device));
    auto recording = fresh.stop();
    ASSERT_TRUE(recording);
    EXPECT_TRUE(logs.contains("Microphone capture ring dropped " + std::to_string(row.dropped) +
                              " samples; continuing the active recording"));
    EXPECT_TRUE(logs.contains("Active recording completed after dropping " + std::to_string(row.dropped) +
                              " microphone samples"));
  }
}

TEST_F(AudioRecorderTest, RingOverflowIsWarnedOnceAndSummedAtStop) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  ASSERT_TRUE(start(recorder));
  // 48000 samples meet a ring of 32000, so 16000 are lost.
  host.push_samples(1, std::vector<float>(3 * 16000, 0.1f));  // one second more than the ring holds
  ASSERT_TRUE(host.wait_delivered(1));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  EXPECT_EQ(logs.count("Microphone capture ring dropped"), 1u);
  EXPECT_TRUE(logs.contains("Microphone capture ring dropped 16000 samples; continuing the active recording"));
  EXPECT_TRUE(logs.contains("Active recording completed after dropping 16000 microphone samples"));
  // 32000 samples fill 66 frames of 480 and part of another; padding the last makes 67 * 480 =
  // 32160.
  EXPECT_EQ(recording->size(), 32160u);  // the oldest two seconds, in whole frames
}

TEST_F(AudioRecorderTest, StalledStreamAnswersStopAfterThePauseTimeOutAndIsRebuilt) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  ASSERT_TRUE(start(recorder));
  speak(1, std::vector<float>(960, 0.5f), 16000);
  // With callbacks stalled, nobody acknowledges the pause that stop() waits for, so only the
  // time-out ends it. What was captured before, two full frames, must still be returned.
  host.stall(1, true);
  auto recording = stop_advancing(recorder);
  ASSERT_TRUE(recording);
  EXPECT_EQ(*recording, std::vector<float>(960, 0.5f));
  EXPECT_TRUE(logs.contains("Timed out waiting for the microphone callback to pause"));
  EXPECT_TRUE(recorder.has_stream_failed());

  // The worker ends on its own after it has answered stop(), so the test has to wait for it. Only
  // then is the command channel closed and a further stop() certain to be refused.
  ASSERT_TRUE(eventually([&] { return recorder.is_worker_finished(); }));
  auto again = recorder.stop();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "sending on a closed channel");
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  EXPECT_TRUE(logs.contains("Capture stream failed; rebuilding microphone stream"));
  EXPECT_EQ(count("build_input_stream"), 2u);
}

TEST_F(AudioRecorderTest, UnpluggedDeviceKeepsTheAudioCapturedBeforeTheLoss) {
  ASSERT_TRUE(recorder.open(InputDevice{2, false}));
  ASSERT_TRUE(start(recorder));
  speak(2, audio_test::tone(500, 48000, 9600), 48000, SampleFormat::I16, 2);
  host.unplug(2);
  // The error has to be noticed before stopping, so that the stop runs against a stream already
  // known to be lost.
  ASSERT_TRUE(logged("Microphone backend reported a stream error; it will be rebuilt"));
  auto recording = stop_advancing(recorder);
  ASSERT_TRUE(recording);
  // 9600 samples at 48 kHz are 3200 at 16 kHz; resampler delay and padding can only add to that.
  EXPECT_GE(recording->size(), 3200u);
  EXPECT_EQ(logs.count("Microphone backend reported a stream error"), 1u);
  auto reopened = recorder.open(InputDevice{2, false});
  EXPECT_TRUE(logs.contains("Capture stream failed; rebuilding microphone stream"));
  // The rebuild is attempted and logged before it fails, and the failure leaves the recorder able
  // to open another device.
  ASSERT_FALSE(reopened);  // the device is gone
  ASSERT_TRUE(recorder.open(std::nullopt));
  EXPECT_EQ(recorder.current_device(), (InputDevice{1, true}));
}

// A parked stream has no callback to confirm the pause, so stop() succeeds with an empty recording
// only after the time-out, and marks the stream as failed.
TEST_F(AudioRecorderTest, StopWhileParkedTimesOutAndEndsTheWorker) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  auto recording = stop_advancing(recorder);
  ASSERT_TRUE(recording);
  EXPECT_TRUE(recording->empty());
  EXPECT_TRUE(logs.contains("Timed out waiting for the microphone callback to pause"));
  EXPECT_TRUE(recorder.has_stream_failed());
  EXPECT_TRUE(eventually([&] { return recorder.is_worker_finished(); }));
}

TEST_F(AudioRecorderTest, AudioArrivingRightAfterAResumeStartsTheRecording) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));  // resumes; the clock stands still
  // These samples come between the resume and the start. Since the clock hasn't moved they count
  // as in flight and open the recording instead of being thrown away.
  speak(1, std::vector<float>(480, 0.3f), 16000);
  ASSERT_TRUE(recorder.start(0));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  EXPECT_TRUE(logs.contains("capture begins with the in-flight samples"));
  EXPECT_EQ(*recording, std::vector<float>(480, 0.3f));
}

TEST_F(AudioRecorderTest, AudioOlderThanTheResumeWindowIsDiscarded) {
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  recorder.park();
  // Drops the lines of the first open, so that the wait below can only be met by one logged from
  // here on.
  logs.clear();
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  speak(1, std::vector<float>(480, 0.3f), 16000);
  // 100 ms puts the pushed samples outside the window in which audio after a resume still counts
  // for the recording.
  clock.advance(100ms);
  ASSERT_TRUE(logged("first audio samples arrived"));
  ASSERT_TRUE(recorder.start(0));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  EXPECT_TRUE(recording->empty());
}

TEST_F(AudioRecorderTest, WarmConfigIsReusedUntilTheDeviceRateChanges) {
  ASSERT_TRUE(warm_config(host, *recorder.config_cache(), std::nullopt));
  EXPECT_EQ(recorder.config_cache()->get()->device_name, "Desk Mic");
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  EXPECT_TRUE(logs.contains("(cached=true)"));
  // The warm-up made the only query for ranges; open() found the cached config and asked no
  // further.
  EXPECT_EQ(count("input_config_ranges"), 1u);
  recorder.close();

  // The cached config no longer matches the device, so open() has to read it again and store the
  // new rate.
  host.set_nominal_rate(1, 44100);
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  EXPECT_TRUE(logs.contains("(cached=false)"));
  EXPECT_EQ(recorder.config_cache()->get()->config.sample_rate, 44100u);
  recorder.close();

  fail("build_input_stream", "busy");
  EXPECT_FALSE(recorder.open(InputDevice{1, false}));
  // A failed build empties the cache, so a config that may have caused the failure isn't tried
  // again.
  EXPECT_FALSE(recorder.config_cache()->get().has_value());
}

TEST_F(AudioRecorderTest, DetectorModeKeepsOnlyWhatTheDetectorReleases) {
  // Releases the second, fourth and so on of the frames it is given. reset() restarts the count,
  // and set_hangover() stores its argument so the test can see which value the mode selected.
  class EveryOther final : public VoiceActivityDetector {
   public:
    utils::Result<VadOutcome> push_frame(std::span<const float> f) override {
      return VadOutcome{(n_++ % 2) == 1, f};
    }
    std::size_t frame_samples() const override { return 256; }
    void reset() override { n_ = 0; }
    void set_hangover(std::size_t h) override { hangover = h; }
    std::size_t hangover = 0;

   private:
    int n_ = 0;
  };
  auto detector = std::make_unique<EveryOther>();
  // The recorder takes ownership of the detector, so this pointer is valid only while the recorder
  // keeps it.
  auto* seen = detector.get();
  recorder.with_vad(std::move(detector), 29, 104);
  std::vector<float> passed;
  recorder.with_frame_callback([&](std::span<const float> f) { passed.insert(passed.end(), f.begin(), f.end()); });
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  ASSERT_TRUE(start(recorder, 2));
  std::vector<float> said;
  // Frames carry 0, 1/8, 2/8 and 3/8, so their values show which ones got through: the second and
  // the fourth.
  for (int frame = 0; frame < 4; ++frame) said.insert(said.end(), 256, static_cast<float>(frame) / 8);
  speak(1, said, 16000);
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  std::vector<float> expected(256, 1.0f / 8);
  expected.insert(expected.end(), 256, 3.0f / 8);
  EXPECT_EQ(*recording, expected);
  EXPECT_EQ(passed, expected);
  // Mode 2 picks the second of the two hangovers passed to with_vad(), not 29.
  EXPECT_EQ(seen->hangover, 104u);
}

}  // namespace
}  // namespace audio_toolkit::audio

namespace audio_toolkit::audio {
namespace {

TEST_F(AudioRecorderTest, SmoothedDetectorHandsOnThePreRollWithTheOnset) {
  recorder.with_vad(std::make_unique<SmoothedVad>(std::make_unique<ThresholdVad>(0.5f), 29, 29, 4), 29, 104);
  std::vector<float> passed;
  recorder.with_frame_callback([&](std::span<const float> f) { passed.insert(passed.end(), f.begin(), f.end()); });
  ASSERT_TRUE(recorder.open(InputDevice{1, false}));
  ASSERT_TRUE(start(recorder, 1));
  // Frames 0 to 39 are silent and 40 to 59 voiced. The onset falls on frame 43 and releases frames
  // 14 to 43, so the first 14 silent frames never reach the recording.
  std::vector<float> said(40 * 256, 0.0f);
  auto voice = audio_test::tone(300, 16000, 20 * 256, 0.3);
  said.insert(said.end(), voice.begin(), voice.end());
  speak(1, said, 16000);
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  // The onset on the fourth voiced frame hands out the 30 buffered frames (26 of them
  // silence), then the 16 voiced frames after it follow one by one.
  ASSERT_EQ(recording->size(), 46u * 256u);
  // The callback must receive the pre-roll too, in the same order as the recording.
  EXPECT_EQ(*recording, passed);
  EXPECT_TRUE(std::all_of(recording->begin(), recording->begin() + 26 * 256, [](float x) { return x == 0.0f; }));
  EXPECT_TRUE(std::equal(voice.begin(), voice.end(), recording->begin() + 26 * 256));
  // The last frame was voiced, so the hangover is still at its full 29 for mode 1 and no tail is
  // being held back.
  EXPECT_TRUE(logs.contains(
      "VAD at stop: withheld tail 0 frames (~0ms, 0 voiced), in_speech=true, onset_counter=0, hangover_counter=29"));
}

}  // namespace
}  // namespace audio_toolkit::audio
