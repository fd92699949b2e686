#pragma once
// The recording journal: one thread per recording ("mirn-audio-journal") that keeps the
// dictation's audio on disk while it is recorded, so a crash, a lost network or a failed
// recognition loses at most the last second. Until the recording is approved the audio
// stays in memory; once approved the journal writes the item's record and appends every
// frame to `<id>.pcm`, flushing it once per second of audio.
//
//   auto journal = queue::capture::Capture::start(run_queue, item);   // item held
//   journal->allow();                   // after the dictation's start checks
//   journal->push(frame);               // every 16 kHz mono frame
//   auto reply = journal->finish(recording, binding);   // → the item, handed back
//
// Dropping a handle that was neither finished nor discarded closes the journal and keeps
// what it wrote, for the retry worker.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "queue/item.hpp"
#include "utils/channel.hpp"
#include "utils/io_error.hpp"
#include "utils/oneshot.hpp"

namespace queue {
class Queue;
}

namespace queue::capture {

inline constexpr std::string_view THREAD_NAME = "mirn-audio-journal";
// Audio kept before approval: 600 s of 16 kHz samples.
inline constexpr std::size_t MAX_PENDING_SAMPLES = 9'600'000;

// Which speech session and history row the recording belongs to.
struct Binding {
  std::optional<std::string> retry_of;
  std::optional<std::int64_t> history_id;
};

struct Allow {};
struct Samples {
  std::vector<float> samples;
};
struct Bind {
  std::string session_id;
  std::optional<std::int64_t> history_id;
  utils::OneshotSender<utils::IoResult<void>> reply;
};
struct Finish {
  std::vector<float> recording;
  std::optional<Binding> binding;
  utils::OneshotSender<utils::IoResult<QueueItem>> reply;
};
struct Discard {};
struct Close {};
using CaptureMsg = std::variant<Allow, Samples, Bind, Finish, Discard, Close>;

class Capture {
 public:
  // Checks the queue folder, holds the item's id and starts the journal thread for it.
  // The thread failing to start releases the hold again.
  [[nodiscard]] static utils::IoResult<Capture> start(Queue& queue, QueueItem item);

  Capture(Capture&& other) noexcept;
  Capture& operator=(Capture&& other) noexcept;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture();

  const std::string& id() const { return id_; }
  // Approves the recording for disk; ignored by a journal that has ended.
  void allow() const;
  void push(std::span<const float> frame) const;
  // Names the speech session a retry of the recording refers to, and its history row; the
  // item keeps its operation id for life. The answer is the record write's result (a
  // closed receiver: the journal had ended).
  utils::OneshotReceiver<utils::IoResult<void>> bind(std::string session_id,
                                                     std::optional<std::int64_t> history_id) const;
  // Writes the whole recording, marks the item "processing" and hands it back. Before
  // approval the answer is "capture not approved" (permission denied). Any other failure
  // keeps what the journal wrote and leaves the item held: the asker decides its fate.
  utils::OneshotReceiver<utils::IoResult<QueueItem>> finish(std::vector<float> recording,
                                                            std::optional<Binding> binding);
  // Cancelled: overtakes queued frames and deletes whatever the journal wrote.
  void discard();
  // Ready once the journal thread has ended (for shutdown paths and tests).
  std::shared_future<void> ended() const { return ended_; }

 private:
  Capture(std::string id, utils::Sender<CaptureMsg> tx, std::shared_ptr<std::atomic<bool>> discarded,
          std::shared_future<void> ended);
  void send(CaptureMsg msg) const;

  std::string id_;
  std::optional<utils::Sender<CaptureMsg>> tx_;
  std::shared_ptr<std::atomic<bool>> discarded_;
  std::shared_future<void> ended_;
  bool finished_ = false;
};

}  // namespace queue::capture
