#pragma once
// System tools started with posix_spawn: no shell, standard input and error on /dev/null,
// no inherited descriptors, standard output collected through a pipe. A tool that does
// not exist here (ioreg, a macOS tool) fails to start, which callers treat as unknown.
#include "platform/process_runner.hpp"
#include "platform/secure_input.hpp"

namespace platform::linux_impl {

class SpawnProcessRunner final : public ProcessRunner {
 public:
  PResult<ProcessOutput> run(const std::string& path, const std::vector<std::string>& arguments,
                             std::optional<std::chrono::milliseconds> deadline) override;
};

// X11 has no secure keyboard entry that hides keys from other clients' raw input.
class NoSecureInput final : public SecureInput {
 public:
  bool enabled() const override { return false; }
  // Never on, so never changing: nothing to sample.
  std::optional<Subscription> watch(std::function<void()>) override { return Subscription{}; }
};

}  // namespace platform::linux_impl
