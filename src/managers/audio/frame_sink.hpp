#pragma once
// Where a recording's frames go on their way up to the dictation pipeline. Capture knows
// only this interface, so the pipeline depends on capture and never the other way round.
#include <span>

namespace managers::audio {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One 16 kHz mono frame, on the capture worker thread: must never wait.
  virtual void push(std::span<const float> frame) = 0;
};

}  // namespace managers::audio
