#pragma once
// The parts of a Linux desktop session a real dictation meets, private to one test: an X
// server with a window manager, a session bus with the accessibility bus on it, and a
// sound server whose default microphone hears what the test plays. Every part is required:
// the constructor throws, naming what is missing, rather than let the test skip.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/pulse_daemon.hpp"
#include "support/session_bus.hpp"
#include "support/xvfb.hpp"

struct _XDisplay;

namespace road {

// The programs the session is made of, as absolute paths; those not installed.
std::vector<std::string> missing_programs();

class DesktopSession {
 public:
  explicit DesktopSession(const std::filesystem::path& dir);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // The environment of a program of this session (display, buses, sound server), on top
  // of `extra`.
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const;
  const std::string& display() const { return x_.display(); }

  // Plays the file into the microphone at its own pace; true once it has all been played.
  bool play(const std::filesystem::path& wav);

  std::string logs() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path runtime_;
  test_support::Xvfb x_;
  std::unique_ptr<test_support::ChildProcess> window_manager_;
  test_support::SessionBus bus_;
  std::unique_ptr<test_support::ChildProcess> accessibility_bus_;
  std::unique_ptr<test_support::PulseDaemon> sound_;
};

// Physical keys of the session's X keyboard, pressed and released through XTest; and which
// program's window the keys go to.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  bool ready() const;  // connected, with XTest
  // The key code of a key sym name ("Alt_R"); 0 when the keyboard has none.
  unsigned code(const std::string& keysym) const;
  void press(unsigned code, bool down);
  // The process of the window the window manager made active; 0 when none is.
  long active_pid() const;

 private:
  ::_XDisplay* x_;
};

// Speech made by espeak-ng, written as a WAV file.
struct Speech {
  std::filesystem::path wav;
  int rate = 0;
  std::vector<float> samples;  // mono, -1..1
  double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};
Speech speak(const std::string& words, const std::filesystem::path& wav);

// Where sound is in a signal: the first and last instant (seconds) whose level passes a
// tenth of the signal's peak; nullopt for silence.
struct Span {
  double start = 0;
  double end = 0;
  double length() const { return end - start; }
};
std::optional<Span> voiced_span(const std::vector<float>& samples, int rate);

}  // namespace road
