#pragma once
// One headless start-up on the simulated platform with a fake clock, the sim audio host
// and a recorded trace of the core initialisation steps.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_lid.hpp"
#include "platform/sim/sim_platform.hpp"
#include "runtime/runtime.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace framework {
class App;
}
namespace lib {
struct RunServices;
}

namespace core_test {

struct CoreHarness {
  CoreHarness();
  ~CoreHarness();

  // <home>/Library/Application Support/app.mirn.mac
  std::filesystem::path app_data() const;
  // Stores a settings record in which `json_members` (e.g. "\"polish_off\": true") replace
  // the first-run values.
  void write_settings(const std::string& json_members);
  // Runs start-up; `inside` runs on the main loop right after the set-up step, then the
  // app exits and the workers of `rt` stop with the loop. Answers the exit status.
  int run(std::function<void(framework::App&)> inside = nullptr);
  std::vector<std::string> steps() const;

  test_support::TempDir home;
  platform::sim::SimPlatform sim;
  platform::sim::SimAudioHost audio{sim.recorder};
  platform::sim::SimLid lid;
  utils::FakeClock clock;
  runtime::Runtime rt{runtime::Options{2, 4, std::chrono::milliseconds(1000), "core-test"}};
  // The run's services: the queue the scenario looks at.
  std::shared_ptr<lib::RunServices> services;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
};

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A 48 kHz mono input that can open, set as the default.
void add_default_microphone(platform::sim::SimAudioHost& audio, platform::AudioDeviceId id);

}  // namespace core_test
