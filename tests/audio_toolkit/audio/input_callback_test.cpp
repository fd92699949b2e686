/*
 * Exercises the function that an audio stream calls with raw device samples. Blocks go in through
 * that callback, are converted to float and reduced to mono, and land in a ring that the test
 * drains from its consumer end. A shared transport state carries the pause handshake and the count
 * of frames that found no room. Most tests run both ends on one thread, so their results are
 * exact; the last one uses two threads and allows for drops.
 */
#include "audio_toolkit/audio/input_callback.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "audio_toolkit/audio/capture_ring.hpp"

namespace audio_toolkit::audio {
namespace {

using platform::SampleFormat;

// Holds both ends of one capture path: `data` owns the producer, `ring` is the consumer, and
// `transport` is shared with the callback so that a test can set its flags and read its counter.
struct Harness {
  // `T` must be the sample type of the format given to `make`, which decides how the callback
  // reads the block. The size counts samples over all channels, not frames.
  template <typename T>
  void feed(const std::vector<T>& samples) {
    data(samples.data(), samples.size());
  }
  // Drains what is available now. The second run holds the part that wrapped to the start of the
  // storage, so it goes after the first. Both are copied before the release, which lets the
  // producer overwrite them.
  std::vector<float> take() {
    std::size_t n = ring.available();
    auto runs = ring.peek(n);
    std::vector<float> out(runs.first.begin(), runs.first.end());
    out.insert(out.end(), runs.second.begin(), runs.second.end());
    ring.release(n);
    return out;
  }

  SampleFormat format = SampleFormat::F32;
  std::shared_ptr<CaptureTransportState> transport = std::make_shared<CaptureTransportState>();
  RingConsumer ring;
  platform::InputDataFn data;
};

// Builds a harness for a supported format only: the result of `make_input_data_fn` is dereferenced
// unchecked. Without a `channel` the callback averages all channels.
Harness make(SampleFormat format, std::size_t capacity = 64, unsigned channels = 1,
             std::optional<unsigned> channel = {}) {
  auto [producer, consumer] = CaptureRing::create(capacity);
  Harness h;
  h.format = format;
  h.ring = std::move(consumer);
  InputCallbackState state;
  state.producer = std::move(producer);
  state.transport = h.transport;
  state.channels = channels;
  state.use_channel = channel.has_value();
  state.channel_index = channel.value_or(0);
  h.data = *make_input_data_fn(format, std::move(state));
  return h;
}

// Signed values are divided by the size of their negative limit, so -128 gives -1 while 32767
// gives 32767/32768, just under 1. Unsigned bytes are first centred on 128: 255 becomes 127/128.
// The results are exact in binary, hence the plain equality.
TEST(InputCallbackTest, ConvertsEachSampleFormatToFloat) {
  auto i8 = make(SampleFormat::I8);
  i8.feed(std::vector<std::int8_t>{-128, 0, 64});
  EXPECT_EQ(i8.take(), (std::vector<float>{-1.0f, 0.0f, 0.5f}));

  auto i16 = make(SampleFormat::I16);
  i16.feed(std::vector<std::int16_t>{-32768, 32767, 0});
  EXPECT_EQ(i16.take(), (std::vector<float>{-1.0f, 0.999969482421875f, 0.0f}));

  auto i32 = make(SampleFormat::I32);
  i32.feed(std::vector<std::int32_t>{INT32_MIN, 1 << 30});
  EXPECT_EQ(i32.take(), (std::vector<float>{-1.0f, 0.5f}));

  auto u8 = make(SampleFormat::U8);
  u8.feed(std::vector<std::uint8_t>{0, 128, 255});
  EXPECT_EQ(u8.take(), (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));

  auto f32 = make(SampleFormat::F32);
  f32.feed(std::vector<float>{1.5f, -0.25f});  // no clamping
  EXPECT_EQ(f32.take(), (std::vector<float>{1.5f, -0.25f}));
}

TEST(InputCallbackTest, StreamsOfOtherFormatsCannotBeBuilt) {
  for (auto format : {SampleFormat::I24, SampleFormat::I64, SampleFormat::U16, SampleFormat::U32,
                      SampleFormat::U64, SampleFormat::F64}) {
    auto [producer, consumer] = CaptureRing::create(4);
    InputCallbackState state;
    state.producer = std::move(producer);
    state.transport = std::make_shared<CaptureTransportState>();
    EXPECT_FALSE(make_input_data_fn(format, std::move(state)).has_value())
        << platform::sample_format_name(format);
  }
}

// The four samples are two interleaved stereo frames. Averaging gives (0.5 - 0.5) / 2 = 0 and
// (0.25 + 0.75) / 2 = 0.5; channel index 1 takes the second sample of each frame.
TEST(InputCallbackTest, ReducesFramesToMono) {
  auto averaged = make(SampleFormat::F32, 64, 2);
  averaged.feed(std::vector<float>{0.5f, -0.5f, 0.25f, 0.75f});
  EXPECT_EQ(averaged.take(), (std::vector<float>{0.0f, 0.5f}));

  auto second = make(SampleFormat::F32, 64, 2, 1u);
  second.feed(std::vector<float>{0.5f, -0.5f, 0.25f, 0.75f});
  EXPECT_EQ(second.take(), (std::vector<float>{-0.5f, 0.75f}));

  // A channel beyond the device's count falls back to the average.
  auto out_of_range = make(SampleFormat::I16, 64, 2, 2u);
  out_of_range.feed(std::vector<std::int16_t>{16384, -16384});
  EXPECT_EQ(out_of_range.take(), (std::vector<float>{0.0f}));

  auto six = make(SampleFormat::F32, 64, 6);
  // The one whole frame averages 1.8 / 6 = 0.3. The seventh sample belongs to no complete frame
  // and must yield no output.
  six.feed(std::vector<float>{0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.0f, 0.1f /* partial frame */});
  auto mono = six.take();
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_NEAR(mono[0], 0.3f, 1e-6);
}

// A full ring never overwrites what it holds. Of 512 samples the first 100 stay, values 0 to 99,
// and the other 412 are counted as dropped.
TEST(InputCallbackTest, KeepsTheOldestAudioAndCountsWhatDoesNotFit) {
  auto h = make(SampleFormat::F32, 100);
  std::vector<float> block(512);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
  h.feed(block);
  EXPECT_EQ(h.transport->dropped.load(), 412u);
  auto kept = h.take();
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), 0.0f);
  EXPECT_EQ(kept.back(), 99.0f);

  h.feed(block);  // room for 100 again
  h.feed(std::vector<float>(30, 1.0f));  // ring full: all 30 frames counted
  // The counter accumulates over blocks and draining the ring does not reset it.
  EXPECT_EQ(h.transport->dropped.load(), 412u + 412u + 30u);
}

TEST(InputCallbackTest, RingWrapsAcrossTheEndOfItsStorage) {
  auto h = make(SampleFormat::F32, 8);
  h.feed(std::vector<float>{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(h.take(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // Six samples were written and released, so the next write starts at index 6 of 8: two fit
  // before the end and three continue at the start.
  h.feed(std::vector<float>{7, 8, 9, 10, 11});
  // Peeking does not consume, so the `take` below still sees all five samples.
  auto runs = h.ring.peek(h.ring.available());
  EXPECT_EQ(runs.first.size(), 2u);
  EXPECT_EQ(runs.second.size(), 3u);
  EXPECT_EQ(h.take(), (std::vector<float>{7, 8, 9, 10, 11}));
  EXPECT_EQ(h.transport->dropped.load(), 0u);
}

TEST(InputCallbackTest, PauseRequestIsAcknowledgedAfterOneMoreBlock) {
  auto h = make(SampleFormat::F32, 64);
  h.transport->pause_requested.store(true);
  // The block that arrives with the request is still stored, so audio captured up to the pause is
  // kept; the callback then sets `paused` itself.
  h.feed(std::vector<float>{1, 2});
  EXPECT_TRUE(h.transport->paused.load());
  h.feed(std::vector<float>(100, 3.0f));  // ignored and not counted while both are set
  EXPECT_EQ(h.transport->dropped.load(), 0u);
  EXPECT_EQ(h.take(), (std::vector<float>{1, 2}));

  // Both flags must be cleared before samples are stored again.
  h.transport->paused.store(false);
  h.transport->pause_requested.store(false);
  h.feed(std::vector<float>{4});
  EXPECT_EQ(h.take(), (std::vector<float>{4}));
}

TEST(InputCallbackTest, ErrorFunctionOnlyMarksTheStreamFailed) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto error = make_input_error_fn(flag);
  error(platform::StreamFault::DeviceGone);
  EXPECT_TRUE(flag->load());
}

// A producer and a consumer on two threads: every sample arrives once, in order.
TEST(CaptureRingTest, ConcurrentProducerAndConsumerKeepOrder) {
  // 257 is no multiple of the block size 37, so the wrap falls at changing places within a block.
  auto h = make(SampleFormat::F32, 257);
  constexpr int BLOCKS = 2000;
  std::thread producer([&] {
    std::vector<float> block(37);
    // The values run up to 73,999, well below 2^24, so each is exact as a float and neighbours
    // stay distinct.
    float next = 0;
    for (int b = 0; b < BLOCKS; ++b) {
      for (float& x : block) x = next++;
      h.feed(block);
      std::this_thread::yield();
    }
  });
  std::vector<float> got;
  // Drops are legitimate when the consumer lags. Each sample ends up either received or counted,
  // so the loop ends once the two add up to 74,000.
  while (got.size() + h.transport->dropped.load() < BLOCKS * 37u) {
    auto part = h.take();
    got.insert(got.end(), part.begin(), part.end());
  }
  producer.join();
  // With the producer gone, anything still in the ring would push the total past 74,000 and fail
  // the next check.
  auto rest = h.take();
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got.size() + h.transport->dropped.load(), BLOCKS * 37u);
  // Sorted with no equal neighbours means strictly increasing: nothing repeated or reordered,
  // while gaps left by drops are allowed.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end());
}

}  // namespace
}  // namespace audio_toolkit::audio
