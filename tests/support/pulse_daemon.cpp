/*
 * Writes a start-up script describing the sound devices, runs pulseaudio on it as a child process
 * and waits until its socket takes connections. The script stays in the test's folder, so stop()
 * followed by start() brings the same devices back, including those unloaded through pactl in
 * between. Everything the daemon and pactl need is passed explicitly, which keeps them off the
 * user's own sound server.
 */
#include "support/pulse_daemon.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {

constexpr const char* PULSEAUDIO = "/usr/bin/pulseaudio";
constexpr const char* PACTL = "/usr/bin/pactl";

// The socket file appears at bind(), a moment before the daemon listens.
bool accepts_connections(const std::filesystem::path& socket, std::chrono::seconds limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try takes a fresh socket, as one whose connect failed cannot be relied on for another.
    // With 20 ms pauses, a 10 s limit allows at most about 500 tries.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

bool PulseDaemon::installed() {
  return ::access(PULSEAUDIO, X_OK) == 0 && ::access(PACTL, X_OK) == 0;
}

bool PulseDaemon::required() {
  const char* ci = std::getenv("CI");
  // An empty CI counts as unset.
  return ci != nullptr && *ci != '\0';
}

PulseDaemon::PulseDaemon(const std::filesystem::path& dir, std::vector<std::string> microphones)
    : dir_(dir), socket_(dir / "native") {
  std::ofstream script(dir / "test.pa");
  script << "load-module module-null-sink sink_name=tonesink rate=48000 channels=2 "
         << "sink_properties=device.description=" << SINK << "\n";
  // Two microphones become mic0 and mic1, both fed by the sink's monitor, so whatever is played to
  // tonesink is heard on each.
  for (std::size_t i = 0; i < microphones.size(); ++i) {
    script << "load-module module-virtual-source source_name=mic" << i << " master=tonesink.monitor "
           << "source_properties=device.description=" << microphones[i] << "\n";
  }
  script << "set-default-sink tonesink\n";
  // mic0 exists only when a microphone was asked for.
  if (!microphones.empty()) script << "set-default-source mic0\n";
  script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string() << "\n";
  // Closing flushes the script to disk; the daemon started next could otherwise read it
  // incomplete.
  script.close();
  start();
}

// Needs the script from the constructor and a daemon that is not running. `-n` skips PulseAudio's
// default script, so only the modules in test.pa load.
void PulseDaemon::start() {
  // The daemon also ends by itself 20 s after its last client leaves, should the test
  // die before it can stop it.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{PULSEAUDIO, "-n", "--file=" + (dir_ / "test.pa").string(), "--daemonize=no",
                               "--exit-idle-time=20", "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr",
                               "--log-level=error"},
      std::map<std::string, std::string>{
          {"HOME", dir_.string()}, {"XDG_RUNTIME_DIR", dir_.string()}, {"PATH", "/usr/bin:/bin"}},
      dir_ / "pulseaudio.log");
  // The two waits follow each other with 10 s each, so a failing start can take about 20 s.
  if (!process_->wait_for_file(socket_, std::chrono::seconds(10)) ||
      !accepts_connections(socket_, std::chrono::seconds(10))) {
    throw std::runtime_error("pulseaudio did not start: " + process_->stderr_text());
  }
}

void PulseDaemon::stop() {
  // Makes a second stop harmless, such as the destructor's after a test has already stopped the
  // daemon.
  if (!process_->running()) return;
  process_->signal(SIGTERM);
  process_->wait();
  std::error_code ec;
  // A leftover socket file would satisfy wait_for_file in the next start() before the new daemon
  // is up. The error code keeps a file that is already gone from throwing.
  std::filesystem::remove(socket_, ec);
}

PulseDaemon::~PulseDaemon() { stop(); }

bool PulseDaemon::pactl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PACTL, "--server=" + server()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Blocks until pactl exits; its exit status 0 is the success reported.
  ChildProcess tool(argv, {{"HOME", dir_.string()}, {"PATH", "/usr/bin:/bin"}}, dir_ / "pactl.log");
  return tool.wait() == 0;
}

std::string PulseDaemon::server() const {
  return "unix:" + socket_.string();
}

}  // namespace test_support
