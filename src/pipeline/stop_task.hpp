#pragma once
// The stop task: from the key release to the hand-off to the main thread. Whatever
// happens, the coordinator hears exactly once that processing finished.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "actions/pipeline.hpp"
#include "pipeline/core.hpp"
#include "pipeline/host.hpp"
#include "pipeline/outcome.hpp"

namespace pipeline {

// Tells the coordinator, once, that the dictation's processing is over; moves along with
// the work until the last holder lets go.
class FinishedGuard {
 public:
  explicit FinishedGuard(Host* host) : host_(host) {}
  FinishedGuard(FinishedGuard&& other) noexcept : host_(std::exchange(other.host_, nullptr)) {}
  FinishedGuard& operator=(FinishedGuard&&) = delete;
  FinishedGuard(const FinishedGuard&) = delete;
  FinishedGuard& operator=(const FinishedGuard&) = delete;
  ~FinishedGuard() {
    if (host_) host_->notify_processing_finished();
  }

 private:
  Host* host_;
};

runtime::Task<void> finish_recording(Core& core, actions::StopRequest request);

// The main thread's part of a delivered dictation.
struct MainFinish {
  FinishedGuard finished;
  DeliverArgs deliver;
  std::optional<std::string> notice;
  std::uint64_t start_cancel_generation = 0;
  std::uint64_t audio_ms = 0;
};
void finish_on_main(Core& core, MainFinish finish);

// The two texts of a dictation's history row: (transcription, post-processed).
std::pair<std::string, std::optional<std::string>> for_history(const Done& done);

// "retry-queue-event" with the queue's items.
void emit_queue(Core& core);

}  // namespace pipeline
