#pragma once
// Simulated system tools: each tool path answers from a script (its output, or a failure
// to start); unscripted tools cannot be started. Records "process.run" with the command
// line ("/bin/ps -o comm= -p 412").
#include <map>
#include <mutex>
#include <string>

#include "platform/process_runner.hpp"
#include "platform/sim/recorder.hpp"

namespace platform::sim {

class SimProcessRunner final : public ProcessRunner {
 public:
  explicit SimProcessRunner(Recorder& recorder) : recorder_(recorder) {}
  PResult<ProcessOutput> run(const std::string& path, const std::vector<std::string>& arguments,
                             std::optional<std::chrono::milliseconds> deadline) override;

  // Every later run of `path` answers this output.
  void script(const std::string& path, ProcessOutput output);
  // Every later run of `path` fails to start.
  void script_missing(const std::string& path);

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::map<std::string, ProcessOutput> outputs_;
};

}  // namespace platform::sim
