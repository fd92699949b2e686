/*
 * Answers tool runs from a table of scripted outputs, so no process is started. The path alone
 * picks the answer: arguments only reach the log line, and the deadline is ignored.
 */
#include "platform/sim/sim_process_runner.hpp"

#include "platform/error_codes.hpp"

namespace platform::sim {

PResult<ProcessOutput> SimProcessRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                             std::optional<std::chrono::milliseconds>) {
  std::string line = path;
  for (const auto& argument : arguments) line += " " + argument;
  // Logging precedes the lookup, so unscripted tools are logged too, and an error from the
  // recorder overrides any script.
  if (auto failure = recorder_.record("process.run", line)) return std::unexpected(*failure);
  std::lock_guard lock(mutex_);
  auto it = outputs_.find(path);
  if (it == outputs_.end()) return utils::fail(SPAWN, path + ": No such file or directory");
  return it->second;
}

void SimProcessRunner::script(const std::string& path, ProcessOutput output) {
  std::lock_guard lock(mutex_);
  outputs_[path] = std::move(output);
}

void SimProcessRunner::script_missing(const std::string& path) {
  std::lock_guard lock(mutex_);
  outputs_.erase(path);
}

}  // namespace platform::sim
