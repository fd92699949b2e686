/*
 * Chooses between a simulated and a Linux desktop platform and wraps each behind the same
 * interface. make_platform_set builds the chosen set, facilities lends out its services, and
 * attach later adds what needs a built app. In test builds each set also owns a control socket
 * that works on its platform, so the platform has to outlive the socket.
 */
#include "lib/platform_set.hpp"

#include <cstdlib>
#include <string>

#include "commands/pet/install.hpp"
#include "framework/app.hpp"
#include "lib/error_codes.hpp"
#include "logging/log.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_platform.hpp"
#include "platform/sim/sim_time_clock.hpp"

#ifdef MIRN_TEST_HOOKS
#include "test_control/start.hpp"
#endif

namespace lib {

namespace {

std::optional<std::filesystem::path> home_from_env() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so no empty path is passed on as a home.
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home);
}

// A headless run has one microphone and one output, as a Mac has; the microphone takes
// the rate and channel count of the audio fed to it.
void add_headless_devices(platform::sim::SimAudioHost& audio) {
  constexpr platform::AudioDeviceId MIC = 1;
  constexpr platform::AudioDeviceId SPEAKERS = 2;
  platform::sim::SimInputDevice mic;
  mic.info.id = MIC;
  mic.info.name = "Simulated Microphone";
  mic.default_config = platform::StreamConfig{std::nullopt, 48'000, 1, platform::SampleFormat::F32};
  // The one range starts and ends at 48'000, the same rate as the default configuration and the
  // nominal rate below, so the three agree from the start.
  mic.ranges = std::vector<platform::StreamConfigRange>{{std::nullopt, 48'000, 48'000, 1, platform::SampleFormat::F32}};
  audio.add_input(std::move(mic));
  audio.set_nominal_rate(MIC, 48'000);
  audio.set_default_input(MIC);
  platform::AudioDeviceInfo speakers;
  speakers.id = SPEAKERS;
  speakers.name = "Simulated Speakers";
  audio.add_output(std::move(speakers));
  audio.set_default_output(SPEAKERS);
  (void)audio.set_output_muted(SPEAKERS, false);
}

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The error-code overload does not throw; if the link cannot be read, the bare name mirn stands
  // in for the path.
  return ec ? std::filesystem::path("mirn") : path;
}

class SimSet final : public PlatformSet {
 public:
  explicit SimSet(bool launched_at_login) : sim_(home_from_env(), own_executable()) {
    // The simulated login item has to be told about the launch, because the flag has already been
    // taken out of the environment.
    sim_.login_items.set_launched_at_login(launched_at_login);
    add_headless_devices(sim_.audio);
  }
  platform::Facilities facilities() override { return sim_.facilities(); }
  void attach(framework::App& app) override {
    // The pet keeps the simulated facilities' time, which a test moves.
    app.state().manage(std::make_shared<commands::pet::PetClock>(
        commands::pet::PetClock{std::make_shared<platform::sim::SimTimeClock>(utils::real_clock(), sim_.clock)}));
#ifdef MIRN_TEST_HOOKS
    control_ = test_control::start_sim_control(app, sim_, sim_.audio, sim_.reachability);
#endif
  }

 private:
  // Declared before control_, so it is destroyed after it; the socket holds references into this
  // object.
  platform::sim::SimPlatform sim_;
#ifdef MIRN_TEST_HOOKS
  std::unique_ptr<test_control::ControlSocket> control_;
#endif
};

class LinuxSet final : public PlatformSet {
 public:
  explicit LinuxSet(std::unique_ptr<platform::linux_impl::LinuxPlatform> desktop) : linux_(std::move(desktop)) {}
  platform::Facilities facilities() override { return linux_->facilities(); }
  // The log exists from the build on: the missing sound server is reported here.
  void attach(framework::App& app) override {
    // Missing audio is a warning and not an error: the app goes on without audio devices.
    if (auto missing = linux_->audio_unavailable()) {
      LOG_WARN("No PulseAudio server: running without audio devices ({})", *missing);
    }
#ifdef MIRN_TEST_HOOKS
    // The callback holds a plain pointer to the desktop, which linux_ keeps alive; control_ is
    // declared after linux_ and so is destroyed first.
    control_ = test_control::start_desktop_control(
        app, [desktop = linux_.get()](const std::string& label, const std::string& body,
                                      test_control::ControlSocket::ScriptDone done) {
          desktop->run_page_script(label, body, std::move(done));
        });
#endif
  }

 private:
  std::unique_ptr<platform::linux_impl::LinuxPlatform> linux_;
#ifdef MIRN_TEST_HOOKS
  std::unique_ptr<test_control::ControlSocket> control_;
#endif
};

}  // namespace

bool take_login_launch_flag() {
  const char* value = std::getenv("MIRN_LOGIN_LAUNCH");
  // The value is compared before unsetenv, because getenv's pointer leads into the environment. A
  // second call returns false.
  bool launched = value && std::string(value) == "1";
  ::unsetenv("MIRN_LOGIN_LAUNCH");
  return launched;
}

utils::Result<std::unique_ptr<PlatformSet>> make_platform_set(bool launched_at_login) {
  const char* choice = std::getenv("MIRN_PLATFORM");
  // Unset and empty both mean linux. Any other name is refused, so "windows" fails with
  // "MIRN_PLATFORM must be linux or sim, not windows".
  std::string kind = choice && *choice ? choice : "linux";
  if (kind == "sim") return std::make_unique<SimSet>(launched_at_login);
  if (kind != "linux") return utils::fail(CONFIG, "MIRN_PLATFORM must be linux or sim, not " + kind);
  auto desktop = platform::linux_impl::LinuxPlatform::create(launched_at_login);
  // The desktop's own error is passed on unchanged; there is no fallback to the simulated set.
  if (!desktop) return std::unexpected(desktop.error());
  return std::make_unique<LinuxSet>(std::move(*desktop));
}

}  // namespace lib
