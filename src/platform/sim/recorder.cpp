/*
 * Keeps a time-stamped log of simulated calls beside a map of scripted failures, both under one
 * mutex. record looks up the failure and appends the entry under the same lock, so an entry's
 * failed flag matches the answer its caller got. The readers hand out copies, which later calls do
 * not change.
 */
#include "platform/sim/recorder.hpp"

namespace platform::sim {

std::optional<PlatformError> Recorder::record(const std::string& op, std::string detail) {
  std::lock_guard lock(mutex_);
  auto failure = failures_.find(op);
  std::optional<PlatformError> answer;
  if (failure != failures_.end()) answer = failure->second;
  calls_.push_back(SimCall{clock_.now(), op, std::move(detail), answer.has_value()});
  return answer;
}

void Recorder::fail(const std::string& op, PlatformError error) {
  std::lock_guard lock(mutex_);
  failures_[op] = std::move(error);
}

void Recorder::clear_failure(const std::string& op) {
  std::lock_guard lock(mutex_);
  failures_.erase(op);
}

std::vector<SimCall> Recorder::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> Recorder::details(const std::string& op) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& call : calls_) {
    if (call.op == op) out.push_back(call.detail);
  }
  return out;
}

void Recorder::forget_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  // clear alone keeps the vector's capacity; this asks for the memory back too.
  calls_.shrink_to_fit();
}

std::vector<std::string> Recorder::ops() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& call : calls_) out.push_back(call.op);
  return out;
}

}  // namespace platform::sim
