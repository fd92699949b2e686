/*
 * Plays a save panel between two threads: ask() logs and queues its request, then waits until
 * answer() supplies a result or hold(false) dismisses it. One mutex and one condition variable
 * serve both the panels and wait_open().
 */
#include "platform/sim/sim_save_dialog.hpp"

namespace platform::sim {
namespace {

// Filters "Images" (png, jpg) and "Text" (txt) become "Images:png,jpg;Text:txt"; a missing parent
// leaves the last field empty.
std::string describe(const SaveRequest& request) {
  std::string filters;
  for (const auto& filter : request.filters) {
    if (!filters.empty()) filters += ';';
    filters += filter.name + ':';
    for (std::size_t i = 0; i < filter.extensions.size(); ++i) {
      filters += (i ? "," : "") + filter.extensions[i];
    }
  }
  return request.suggested_name + '|' + filters + '|' + request.parent.value_or("");
}

}  // namespace

PResult<SaveAnswer> SimSaveDialog::ask(const SaveRequest& request) {
  if (auto error = recorder_.record("save_dialog.ask", describe(request))) return std::unexpected(*error);
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  ++open_;
  changed_.notify_all();
  // Waiting releases the mutex, which lets answer(), hold() and wait_open() in. With an answer
  // already queued it never sleeps, so wait_open() cannot observe that panel.
  changed_.wait(lock, [this] { return !answers_.empty() || !held_; });
  --open_;
  if (answers_.empty()) return SaveCancelled{};
  SaveAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void SimSaveDialog::answer(SaveAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
  changed_.notify_all();
}

void SimSaveDialog::hold(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
  changed_.notify_all();
}

bool SimSaveDialog::wait_open(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return open_ >= count; });
}

std::vector<SaveRequest> SimSaveDialog::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace platform::sim
