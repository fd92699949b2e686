/*
 * Pins two speech detectors on frames of 256 samples: ThresholdVad is fed real tones and bad
 * input, while SmoothedVad wraps a detector that answers from a script. The smoothing tests build
 * their subject with smoothed(), push numbered frames through run(), and then read how many frames
 * each push handed on and which came first. The detector keeps its counters and its place in the
 * script between run() calls, so a later call must carry on the frame numbering through its
 * `first` argument.
 */
#include "audio_toolkit/audio/vad.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "audio_toolkit/audio/error_codes.hpp"
#include "signals.hpp"

namespace audio_toolkit::audio {
namespace {

// An inner detector answering from a script: 'v' voiced, '.' unvoiced, 'x' failure.
class ScriptedDetector final : public VoiceActivityDetector {
 public:
  explicit ScriptedDetector(std::string script) : script_(std::move(script)) {}
  utils::Result<VadOutcome> push_frame(std::span<const float> frame) override {
    // Each push uses up one character, a failing one included; past the end of the script every
    // frame is unvoiced.
    char c = at_ < script_.size() ? script_[at_++] : '.';
    if (c == 'x') return utils::fail(INVALID_FRAME, "scripted failure");
    // A voiced outcome views the caller's frame without copying it, so that frame must outlive any
    // use of the outcome.
    return VadOutcome{c == 'v', c == 'v' ? frame : std::span<const float>{}};
  }
  std::size_t frame_samples() const override { return 256; }
  // The script position survives a reset, so pushes after it go on from the next character.
  void reset() override {}

 private:
  std::string script_;
  std::size_t at_ = 0;
};

// Frame i holds the value i everywhere, so outputs show which frames were passed on.
std::vector<float> frame_no(int i) { return std::vector<float>(256, static_cast<float>(i)); }

struct Run {
  std::vector<std::size_t> frames_out;  // frames handed on per push (0 = noise)
  std::vector<float> first_values;      // first sample of each push's output
};

// Frames are numbered from `first`, which is 1 or more in these tests, so the -1 recorded for an
// empty output can't be mistaken for a frame's value.
Run run(SmoothedVad& vad, int frames, int first = 1) {
  Run r;
  for (int i = first; i < first + frames; ++i) {
    auto frame = frame_no(i);
    auto out = vad.push_frame(frame);
    EXPECT_TRUE(out);
    // An output of 1024 samples counts as 4 frames: the current one and three held back before it.
    r.frames_out.push_back(out->speech ? out->samples.size() / 256 : 0);
    r.first_values.push_back(out->samples.empty() ? -1.0f : out->samples.front());
  }
  return r;
}

// The closing 4 is the number of voiced frames in a row that opens a segment, as the onset tests
// show.
SmoothedVad smoothed(std::string script, std::size_t hangover = 29) {
  return SmoothedVad(std::make_unique<ScriptedDetector>(std::move(script)), 29, hangover, 4);
}

TEST(ThresholdVadTest, RefusesFramesOfTheWrongLengthOrNonFiniteSamples) {
  ThresholdVad vad(0.5f);
  struct Row {
    std::vector<float> frame;
    std::string detail;
  };
  std::vector<float> with_nan(256, 0.0f);
  // The length is right here, so only the check on sample values can refuse this frame.
  with_nan[10] = std::nanf("");
  const Row rows[] = {{std::vector<float>(255), "expected 256 samples, got 255"},
                      {std::vector<float>(257), "expected 256 samples, got 257"},
                      {with_nan, "detector input contained a non-finite sample"}};
  for (const Row& row : rows) {
    auto out = vad.push_frame(row.frame);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().detail, row.detail);
  }
}

TEST(ThresholdVadTest, SpeechStandsAboveTheNoiseFloorAndOverloadIsHandedOnUnclamped) {
  ThresholdVad vad(0.5f);
  auto hiss = audio_test::tone(3000, 16000, 256, 0.001);
  for (int i = 0; i < 20; ++i) {
    auto out = vad.push_frame(hiss);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->speech);
  }
  auto loud = audio_test::tone(300, 16000, 256, 0.3);
  loud[5] = 1.5f;
  auto out = vad.push_frame(loud);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->speech);
  // The sample beyond full scale must come back as it was, and the equal data pointers prove that
  // the output is a view of the input.
  EXPECT_EQ(out->samples[5], 1.5f);
  EXPECT_EQ(out->samples.data(), loud.data());

  // The temporary frame is gone after this statement, so only the flag is read from the outcome,
  // not its samples.
  auto silent = vad.push_frame(std::vector<float>(256, 0.0f));
  ASSERT_TRUE(silent);
  EXPECT_FALSE(silent->speech);
}

TEST(SmoothedVadTest, SteadySpeechStartsOnTheFourthFrameWithItsPreRoll) {
  auto vad = smoothed(std::string(40, 'v'));
  auto r = run(vad, 40);
  std::vector<std::size_t> expected(40, 1);
  expected[0] = expected[1] = expected[2] = 0;
  expected[3] = 4;
  EXPECT_EQ(r.frames_out, expected);
  EXPECT_EQ(r.first_values[3], 1.0f);
}

TEST(SmoothedVadTest, AnInterruptedOnsetStartsAgainAndHandsOutEveryBufferedFrame) {
  auto vad = smoothed("vvv.vvvv");
  auto r = run(vad, 8);
  // The unvoiced fourth frame sets the onset count back to zero, so frames 5 to 8 make up the new
  // onset. The buffer is not cleared by the interruption, hence 8 frames starting at frame 1.
  EXPECT_EQ(r.frames_out, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 8}));
  EXPECT_EQ(r.first_values[7], 1.0f);
}

TEST(SmoothedVadTest, HangoverPassesTwentyNineUnvoicedFramesThenEndsTheSegment) {
  auto vad = smoothed("vvvv" + std::string(40, '.'));
  auto r = run(vad, 44);
  // Indices 4 to 32 are the 29 hangover frames. Index 33 is the first one withheld, and 33 to 43
  // make the 11 in the tail report.
  for (int i = 4; i < 33; ++i) EXPECT_EQ(r.frames_out[i], 1u) << i;
  EXPECT_EQ(r.frames_out[33], 0u);
  auto report = vad.tail_report();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (VadTailReport{11, 0, 0, 0, false}));
}

TEST(SmoothedVadTest, TailReportAfterAnOnsetWithholdsNothing) {
  auto vad = smoothed("vvvv");
  run(vad, 4);
  EXPECT_EQ(*vad.tail_report(), (VadTailReport{0, 0, 0, 29, true}));
}

TEST(SmoothedVadTest, NewHangoverAppliesAtTheNextRefill) {
  auto vad = smoothed("vvvv..v" + std::string(120, '.'));
  run(vad, 6);
  vad.set_hangover(104);
  // Of the 121 pushes, one is voiced and 104 pass on the refilled hangover, so the last 16 are
  // withheld.
  auto r = run(vad, 121, 7);
  // The running count of 27 is kept; the voiced frame refills it to 104.
  std::size_t passed = 0;
  for (auto n : r.frames_out) passed += n;
  EXPECT_EQ(passed, 1u + 104u);
}

TEST(SmoothedVadTest, InnerFailureKeepsTheFrameUnvoicedAndTheCountersAsTheyWere) {
  auto vad = smoothed("vvxv");
  run(vad, 2);
  auto failed = vad.push_frame(frame_no(3));
  EXPECT_FALSE(failed);
  auto r = run(vad, 1, 4);
  EXPECT_EQ(r.frames_out, (std::vector<std::size_t>{0}));  // onset count 3: not yet
  // Frames 1, 2 and 4 were voiced and held back; the failed frame 3 is not among them.
  EXPECT_EQ(vad.tail_report()->withheld_voiced, 3u);
  vad.reset();
  EXPECT_EQ(*vad.tail_report(), (VadTailReport{0, 0, 0, 0, false}));
}

}  // namespace
}  // namespace audio_toolkit::audio

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(AudioErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(audio_toolkit::audio::INVALID_FRAME, "invalid_frame");
}
