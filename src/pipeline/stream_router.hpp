#pragma once
// Routes microphone frames to the live dictation session, when one is attached. Shared
// (std::shared_ptr) by the state container and the audio recording manager.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "managers/audio/frame_sink.hpp"

namespace pipeline {

class StreamRouter final : public managers::audio::FrameSink {
 public:
  // Detaches any live session so no frame of a cancelled recording is delivered. Any thread.
  void close();
  // Number of closes so far (a cancel closes the router once).
  std::uint64_t closes() const;

  // One 16 kHz mono frame of the recording, on the capture worker thread: never waits.
  // No live session can attach yet, so the frame is only counted.
  void push(std::span<const float> frame) override;
  std::uint64_t frames_pushed() const { return frames_pushed_.load(); }

 private:
  mutable std::mutex mutex_;
  std::uint64_t closes_ = 0;
  std::atomic<std::uint64_t> frames_pushed_{0};
};

}  // namespace pipeline
