#pragma once
// Running a system tool by its absolute path, without a shell, and collecting what it
// printed. Only the tool's own argument list reaches it: nothing is interpreted.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_error.hpp"

namespace platform {

struct ProcessOutput {
  std::string standard_output;     // raw bytes
  std::optional<int> exit_code;    // absent when a signal ended it
  std::optional<int> term_signal;  // the signal that ended it
  bool operator==(const ProcessOutput&) const = default;
};

// Any thread; blocks until the tool has ended.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Fails ("spawn") when the tool cannot be started, ("timeout") when `deadline` passed
  // first (the tool is then killed). No deadline waits for the tool's end.
  [[nodiscard]] virtual PResult<ProcessOutput> run(const std::string& path, const std::vector<std::string>& arguments,
                                                   std::optional<std::chrono::milliseconds> deadline = std::nullopt) = 0;
};

}  // namespace platform
