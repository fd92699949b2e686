#pragma once
// The body of one journal thread: owns the item's files while the recording runs.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fsutil/unique_fd.hpp"
#include "queue/capture/capture.hpp"

namespace queue::capture {

class Journal {
 public:
  Journal(Queue& queue, std::filesystem::path folder, QueueItem item, utils::Receiver<CaptureMsg> rx,
          std::shared_ptr<std::atomic<bool>> discarded);
  // Runs until the journal ends; releases the hold unless the item was handed back (or,
  // after a failed finish, left to the asker with what was written).
  void run();

 private:
  enum class End { Kept, Deleted, HandedBack };

  bool wait_for_approval();
  End journal();
  bool open_files();
  void append(std::span<const float> samples);
  bool flush();
  utils::IoResult<void> rebind(Bind& bind);
  utils::IoResult<QueueItem> finish_steps(Finish& finish);
  End close();
  End delete_all();
  void failed(const utils::IoError& error);

  Queue& queue_;
  std::filesystem::path folder_;
  QueueItem item_;
  utils::Receiver<CaptureMsg> rx_;
  std::shared_ptr<std::atomic<bool>> discarded_;
  std::vector<float> pending_;
  fsutil::UniqueFd pcm_;
  std::string scratch_;           // one frame's bytes, reused
  std::size_t written_ = 0;       // bytes in <id>.pcm
  std::size_t unsynced_ = 0;
  bool degraded_ = false;         // a write failed: what is on disk stays, nothing more is added
};

}  // namespace queue::capture
