#pragma once
// A private PulseAudio daemon for the tests that talk to a real sound server: a null sink
// (the only output) whose monitor feeds a virtual source (the only microphone), reached
// through a socket in the test's folder. Installed by scripts/packages/audio.txt; where it
// is missing the tests skip, except under CI, where they fail.
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace test_support {

class PulseDaemon {
 public:
  static constexpr const char* SINK = "ToneSink";      // device description of the null sink
  static constexpr const char* SOURCE = "ToneSource";  // device description of the virtual source

  static bool installed();
  // Whether a missing or broken daemon fails the test instead of skipping it.
  static bool required();

  // Starts the daemon and waits up to 10 s for its socket; throws std::runtime_error with
  // the daemon's own error output when it does not come up.
  explicit PulseDaemon(const std::filesystem::path& dir);
  ~PulseDaemon();  // SIGTERM, then waits
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // The server address for a client ("unix:<socket>").
  std::string server() const;
  std::string log() const { return process_->stderr_text(); }

 private:
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace test_support

// Skips the test without a daemon, or fails it under CI.
#define MIRN_REQUIRE_PULSEAUDIO()                                                           \
  do {                                                                                      \
    if (!::test_support::PulseDaemon::installed()) {                                        \
      if (::test_support::PulseDaemon::required()) FAIL() << "pulseaudio is not installed"; \
      GTEST_SKIP() << "pulseaudio is not installed";                                        \
    }                                                                                       \
  } while (false)
