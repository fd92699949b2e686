#pragma once
// A recorder on the simulated host with a manual clock and captured logs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "audio_toolkit/audio/recorder.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "signals.hpp"

namespace audio_test {

using audio_toolkit::audio::AudioRecorder;
using audio_toolkit::audio::InputDevice;
using utils::FakeClock;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::StreamConfigRange;
using platform::sim::SimAudioHost;
using platform::sim::SimInputDevice;

inline SimInputDevice mic(platform::AudioDeviceId id, std::string name, std::uint32_t rate,
                          std::uint16_t channels = 1, SampleFormat format = SampleFormat::F32) {
  SimInputDevice d;
  d.info = {id, std::move(name)};
  d.default_config = StreamConfig{std::nullopt, rate, channels, format};
  d.ranges = std::vector<StreamConfigRange>{{std::nullopt, rate, rate, channels, format}};
  return d;
}

// Interleaved device samples of the format, every channel carrying `mono`.
inline std::vector<std::byte> encode(const std::vector<float>& mono, SampleFormat format,
                                     unsigned channels) {
  auto put = [&](auto sample, std::vector<std::byte>& out) {
    const auto* p = reinterpret_cast<const std::byte*>(&sample);
    for (unsigned c = 0; c < channels; ++c) out.insert(out.end(), p, p + sizeof(sample));
  };
  std::vector<std::byte> out;
  for (float x : mono) {
    switch (format) {
      case SampleFormat::I8: put(static_cast<std::int8_t>(std::lround(x * 127.0f)), out); break;
      case SampleFormat::I16: put(static_cast<std::int16_t>(std::lround(x * 32767.0f)), out); break;
      case SampleFormat::I32:
        put(static_cast<std::int32_t>(std::llround(static_cast<double>(x) * 2147483647.0)), out);
        break;
      case SampleFormat::U8: put(static_cast<std::uint8_t>(std::lround(x * 127.0f) + 128), out); break;
      default: put(x, out); break;
    }
  }
  return out;
}

class RecorderTest : public ::testing::Test {
 protected:
  FakeClock clock;
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder calls{sim_clock};
  SimAudioHost host{calls};
  logging::CaptureSink logs;

  std::size_t count(const std::string& op) const { return calls.details("audio." + op).size(); }
  void fail(const std::string& op, const std::string& detail) {
    calls.fail("audio." + op, platform::PlatformError{std::string(platform::AUDIO_BACKEND), detail});
  }

  // Pushes mono audio to the device in 10 ms blocks and waits until it is delivered.
  void speak(platform::AudioDeviceId device, const std::vector<float>& mono, std::uint32_t rate,
             SampleFormat format = SampleFormat::F32, unsigned channels = 1) {
    const std::size_t block = std::max<std::size_t>(rate / 100, 1);
    for (std::size_t at = 0; at < mono.size(); at += block) {
      std::vector<float> part(mono.begin() + static_cast<std::ptrdiff_t>(at),
                              mono.begin() + static_cast<std::ptrdiff_t>(std::min(mono.size(), at + block)));
      host.push_block(device, encode(part, format, channels));
    }
    ASSERT_TRUE(host.wait_delivered(device));
  }

  // Stops while moving the clock on, for stops that can only end by the pause time-out.
  audio_toolkit::audio::RecorderResult<std::vector<float>> stop_advancing(AudioRecorder& recorder) {
    auto pending = std::async(std::launch::async, [&] { return recorder.stop(); });
    while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      clock.advance(std::chrono::milliseconds(100));
    }
    return pending.get();
  }

  // Starts a recording and waits until the worker has taken the command, so that audio
  // pushed afterwards is certain to be recorded.
  audio_toolkit::audio::RecorderResult<audio_toolkit::audio::ReadySignal> start(
      AudioRecorder& recorder, std::uint8_t vad_mode = 0) {
    const std::size_t before = logs.count("Cmd::Start processed");
    auto ready = recorder.start(vad_mode);
    if (ready) {
      EXPECT_TRUE(logged("Cmd::Start processed", before + 1));
    }
    return ready;
  }

  // Waits for another thread to log a line.
  bool logged(std::string_view text, std::size_t times = 1) {
    return eventually([&] { return logs.count(text) >= times; });
  }
  // Looks again until what another thread does shows; the limit only fails a broken test.
  static bool eventually(const std::function<bool()>& holds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

}  // namespace audio_test
