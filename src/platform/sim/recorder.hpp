#pragma once
// The sim's call log and failure script, shared by every simulated facility. Thread-safe.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_error.hpp"
#include "platform/sim/sim_clock.hpp"

namespace platform::sim {

struct SimCall {
  std::chrono::milliseconds at;
  std::string op;  // "<facility>.<operation>", e.g. "windows.create"
  std::string detail;
  bool failed = false;
};

class Recorder {
 public:
  explicit Recorder(const SimClock& clock) : clock_(clock) {}

  // Logs the call; answers the scripted failure for this operation, if any.
  std::optional<PlatformError> record(const std::string& op, std::string detail = {});
  // Every later call of the operation fails with this error, until cleared.
  void fail(const std::string& op, PlatformError error);
  void clear_failure(const std::string& op);

  std::vector<SimCall> calls() const;
  // Details of the calls of one operation, in order.
  std::vector<std::string> details(const std::string& op) const;
  std::vector<std::string> ops() const;
  // Drops the calls logged so far (the scripted failures stay), so a long run keeps only
  // what it still looks at.
  void forget_calls();

 private:
  const SimClock& clock_;
  mutable std::mutex mutex_;
  std::vector<SimCall> calls_;
  std::map<std::string, PlatformError> failures_;
};

}  // namespace platform::sim
