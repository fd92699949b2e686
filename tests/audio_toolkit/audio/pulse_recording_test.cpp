// Records real audio through a PulseAudio daemon that the test starts itself: a null sink
// whose monitor feeds a virtual source. The test plays a tone into the sink through the
// host's playback and records the virtual source with AudioRecorder. Skips when no
// pulseaudio binary is installed. The daemon also ends by itself 20 s after its last
// client leaves, should the test die before it can stop it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "audio_toolkit/audio/recorder.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "signals.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace audio_toolkit::audio {
namespace {

constexpr const char* PULSEAUDIO = "/usr/bin/pulseaudio";

class PulseDaemon {
 public:
  explicit PulseDaemon(const std::filesystem::path& dir) : socket_(dir / "native") {
    const auto script = dir / "test.pa";
    std::ofstream(script) << "load-module module-null-sink sink_name=tonesink rate=48000 channels=2 "
                             "sink_properties=device.description=ToneSink\n"
                             "load-module module-virtual-source source_name=tonesrc "
                             "master=tonesink.monitor source_properties=device.description=ToneSource\n"
                             "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << socket_.string() << "\n";
    const std::string home = "HOME=" + dir.string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir.string();
    const std::string script_arg = "--file=" + script.string();
    std::vector<std::string> args = {PULSEAUDIO, "-n", script_arg, "--daemonize=no",
                                      "--exit-idle-time=20", "--disable-shm=yes",
                                      "--use-pid-file=no", "--log-target=stderr", "--log-level=error"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = {home, runtime, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, PULSEAUDIO, nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~PulseDaemon() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  std::string server() const { return "unix:" + socket_.string(); }

 private:
  std::filesystem::path socket_;
  pid_t pid_ = -1;
};

std::optional<platform::AudioDeviceInfo> named(const std::vector<platform::AudioDeviceInfo>& devices,
                                               const std::string& name) {
  for (const auto& d : devices) {
    if (d.name == name) return d;
  }
  return std::nullopt;
}

TEST(PulseRecordingTest, RecordsAToneThroughARealServer) {
  if (access(PULSEAUDIO, X_OK) != 0) GTEST_SKIP() << "pulseaudio is not installed";
  test_support::TempDir dir;
  PulseDaemon daemon(dir.path());
  ASSERT_TRUE(daemon.started());

  platform::PResult<std::unique_ptr<platform::AudioHost>> host =
      std::unexpected(platform::PlatformError{std::string(platform::AUDIO_BACKEND), "not tried"});
  // The daemon needs a moment to create its socket.
  for (int attempt = 0; attempt < 100 && !host; ++attempt) {
    host = platform::linux_impl::make_pulse_audio_host({daemon.server(), "mirn-test",
                                                        std::chrono::milliseconds(2000)});
    if (!host) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(host) << host.error().detail;
  platform::AudioHost& pulse = **host;

  auto inputs = pulse.input_devices();
  ASSERT_TRUE(inputs);
  auto source = named(*inputs, "ToneSource");
  ASSERT_TRUE(source);
  EXPECT_EQ(inputs->size(), 1u);  // the sink's monitor is not a microphone
  auto outputs = pulse.output_devices();
  ASSERT_TRUE(outputs);
  auto sink = named(*outputs, "ToneSink");
  ASSERT_TRUE(sink);

  ASSERT_TRUE(pulse.set_output_muted(sink->id, true));
  EXPECT_EQ(pulse.output_muted(sink->id), true);
  ASSERT_TRUE(pulse.set_output_muted(sink->id, false));
  EXPECT_EQ(pulse.output_muted(sink->id), false);

  AudioRecorder recorder(pulse);
  recorder.with_vad(std::make_unique<ThresholdVad>(0.5f), 29, 104);
  ASSERT_TRUE(recorder.open(InputDevice{source->id, false}));
  auto ready = recorder.start(0);
  ASSERT_TRUE(ready);
  std::vector<float> stereo;
  for (float x : audio_test::tone(880, 48000, 48000, 0.5)) {
    stereo.push_back(x);
    stereo.push_back(x);
  }
  ASSERT_TRUE(pulse.play(sink->id, {stereo, 48000, 2}, 1.0f));
  auto recording = recorder.stop();
  ASSERT_TRUE(recording);
  ASSERT_GT(recording->size(), 8000u);
  EXPECT_EQ(audio_test::dominant_frequency(*recording, 16000, 200, 2000, 10), 880);
  recorder.close();
}

}  // namespace
}  // namespace audio_toolkit::audio
