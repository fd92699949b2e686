/*
 * Runs the real application start-up headless on simulated devices and hands control to a test in
 * the middle of it. A run queues the test's callback on the simulated main loop, starts the app
 * with the harness's clock, audio host, lid and runtime, and returns the exit status once the loop
 * ends. The names of the start-up steps are collected under a mutex and can be read afterwards.
 */
#include "lib/core/core_harness.hpp"

#include <fstream>
#include <iterator>

#include "framework/app.hpp"
#include "lib/core_init.hpp"
#include "lib/run.hpp"
#include "lib/run_services.hpp"
#include "lib/startup_services.hpp"

namespace core_test {

CoreHarness::CoreHarness()
    : sim{home.path(), std::filesystem::path(MIRN_SOURCE_DIR) / "mirn"}, services(std::make_shared<lib::RunServices>()) {}

CoreHarness::~CoreHarness() {
  // Stops the workers before any member is destroyed. The services are declared after the runtime
  // and would otherwise go first, while tasks might still use them.
  rt.shutdown();
}

std::filesystem::path CoreHarness::app_data() const {
  return home.path() / "Library" / "Application Support" / "app.mirn.mac";
}

void CoreHarness::write_settings(const std::string& json_members) {
  std::filesystem::create_directories(app_data());
  // The caller's members follow a comma, so they must not be empty or the file would not be valid
  // JSON.
  std::ofstream(app_data() / "settings_store.json")
      << R"({"settings": {"settings_schema_version": 5, )" << json_members << "}}";
}

int CoreHarness::run(std::function<void(framework::App&)> inside) {
  framework::App* app = nullptr;
  // Queued before the app exists; the pointer is filled in by the callback passed to the run
  // below. Capturing it by reference works because this function does not return until the app has
  // ended.
  sim.loop.queue([this, inside, &app] {
    if (inside) inside(*app);
    // The exit is a job of its own, queued after the callback, so work the callback put on the
    // loop comes before it.
    sim.loop.queue([&app] { app->exit(0); });
  });
  lib::CoreDeps deps{clock, rt, audio, lid, services, [this](std::string_view step) {
                       std::lock_guard lock(mutex_);
                       steps_.emplace_back(step);
                     }};
  lib::AppRun run{{"mirn"},
                  sim.facilities(),
                  lib::default_startup_services(std::move(deps)),
                  framework::Context{},
                  {},
                  nullptr,
                  false,
                  [&app](framework::App& a) { app = &a; },
                  &rt};
  return lib::run_app(std::move(run));
}

std::vector<std::string> CoreHarness::steps() const {
  // Returns a copy made under the lock, so the caller can look through it while steps are still
  // being added.
  std::lock_guard lock(mutex_);
  return steps_;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void add_default_microphone(platform::sim::SimAudioHost& audio, platform::AudioDeviceId id) {
  platform::sim::SimInputDevice mic;
  mic.info = platform::AudioDeviceInfo{id, "Built-in Microphone", 0, std::nullopt};
  mic.default_config = platform::StreamConfig{std::nullopt, 48000, 1, platform::SampleFormat::F32};
  audio.add_input(mic);
  audio.set_default_input(id);
}

}  // namespace core_test
