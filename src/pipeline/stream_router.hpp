#pragma once
// Routes the recorder's 16 kHz mono frames to the live dictation session and to the
// recording's capture journal, and remembers when the first frame reached the session.
// One instance for the whole process, shared (std::shared_ptr) by the state container
// and the audio recording manager, which installs `push` as every recorder's frame sink.
//
// Per dictation: `begin` (pipeline start) → frames flow → `close` (stop task or abort).
// Each slot has its own lock; `push` holds `live` and inside it `first_frame`, and
// releases both before it takes `journal`; nothing else takes two router locks at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "managers/audio/frame_sink.hpp"
#include "queue/capture/capture.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace pipeline {

// 16 kHz mono samples, as the session reads them.
using Frame = std::vector<float>;

class StreamRouter final : public managers::audio::FrameSink {
 public:
  explicit StreamRouter(utils::Clock& clock) : clock_(clock) {}

  // A new capture id and a new frame channel (dropping the old sender ends the previous
  // session's frames), the first-frame time cleared, the router open. Answers the
  // channel's receiving end for the session. Any thread.
  utils::Receiver<Frame> begin();
  // Closed: frames are dropped, the session's channel ends. The capture id, the
  // first-frame time and the journal stay. Any thread.
  void close();

  // One frame of the recording, on the capture worker thread: copies it once per consumer
  // and never waits on the session.
  void push(std::span<const float> frame) override;

  // The current capture id (a 36-character UUID text), none before the first begin.
  std::optional<std::string> capture_id() const;
  // When the current dictation's first frame was handed to the session.
  std::optional<utils::Clock::Instant> first_frame_at() const;
  bool is_open() const { return open_.load(); }

  // The journal slot. Putting a handle drops the one that was there (which then closes
  // its journal unless it was finished).
  void put_journal(queue::capture::Capture journal);
  std::optional<queue::capture::Capture> take_journal();
  // Runs `fn` on the handle (if any) under the slot's lock; `fn` must not take another
  // router lock.
  void with_journal(const std::function<void(queue::capture::Capture*)>& fn);

  // Frames the recorder handed over, routed or dropped (a diagnostic count).
  std::uint64_t frames_pushed() const { return frames_pushed_.load(); }
  // Number of closes so far.
  std::uint64_t closes() const { return closes_.load(); }

 private:
  utils::Clock& clock_;
  std::atomic<bool> open_{false};
  mutable std::mutex live_mutex_;
  std::optional<utils::Sender<Frame>> live_;
  mutable std::mutex first_frame_mutex_;
  std::optional<utils::Clock::Instant> first_frame_;
  mutable std::mutex capture_id_mutex_;
  std::optional<std::string> capture_id_;
  mutable std::mutex journal_mutex_;
  std::optional<queue::capture::Capture> journal_;
  std::atomic<std::uint64_t> frames_pushed_{0};
  std::atomic<std::uint64_t> closes_{0};
};

}  // namespace pipeline
