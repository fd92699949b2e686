#pragma once
// A private PulseAudio daemon for the tests that talk to a real sound server: a null sink
// (the only output) whose monitor feeds the microphones, virtual sources (one by default,
// none for a server with only a null sink), reached through a socket in the test's folder. Installed by scripts/packages/audio.txt; where it
// is missing the tests skip, except under CI, where they fail.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  // the daemon's own error output when it does not come up. Each microphone is a virtual
  // source of that description; the first is the default source.
  explicit PulseDaemon(const std::filesystem::path& dir, std::vector<std::string> microphones = {SOURCE});
  ~PulseDaemon();  // SIGTERM, then waits

  // The server goes away (SIGTERM, waited for) and comes back with the same devices.
  void stop();
  void start();
  // Runs pactl against the daemon (e.g. {"unload-module", "module-virtual-source"} takes
  // every microphone away); true when it succeeded.
  bool pactl(const std::vector<std::string>& args);
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // The server address for a client ("unix:<socket>").
  std::string server() const;
  std::string log() const { return process_->stderr_text(); }

 private:
  std::filesystem::path dir_;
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
