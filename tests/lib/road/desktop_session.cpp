/*
 * Runs a small desktop for tests: a window manager, an accessibility bus and a sound server,
 * started in that order, each needed before the constructor returns. The programs share one
 * environment built by env(), which points them at the session's own display, bus, home and
 * runtime directory. Speech comes from speak(), which synthesizes a WAV file and decodes it;
 * play() sends such a file to the sound server, and voiced_span() finds where the sound lies in
 * the samples. Keyboard uses its own X connection to type keys and to ask which process owns the
 * active window.
 */
#include "desktop_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace road {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* OPENBOX = "/usr/bin/openbox";
constexpr const char* BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* PAPLAY = "/usr/bin/paplay";
constexpr const char* ESPEAK = "/usr/bin/espeak-ng";

// A file that cannot be opened gives an empty string, not an error, so logs() can list programs
// that never wrote anything.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The window manager announces itself on the root window once it manages windows.
bool window_manager_running(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  // True asks only for an atom that already exists, so None means that no client has named this
  // property yet.
  Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success) {
      // A missing property also returns Success, but with a count of 0, so the count decides.
      found = count == 1;
      if (data) XFree(data);
    }
  }
  XCloseDisplay(x);
  return found;
}

// The accessibility bus answers its address on the session bus once it is up.
bool accessibility_bus_up(const std::string& session_bus) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session_bus.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // NO_AUTO_START keeps the probe from starting the service itself. The call may block for up to 2
  // seconds.
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                 nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                 2'000, nullptr, &error);
  bool up = false;
  if (answer) {
    const gchar* address = nullptr;
    // "&s" borrows the string from answer, so it has to be examined before the unref.
    g_variant_get(answer, "(&s)", &address);
    up = address && *address;
    g_variant_unref(answer);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return up;
}

// Tries ready() at once and then about every 20 ms. The limit is checked only between tries, so a
// slow ready() can overrun it.
template <class Ready>
bool poll(Ready ready, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Assembles little-endian bytes; going through uint8_t stops a char above 0x7F from sign-extending
// into the higher bytes. 44 AC 00 00 (hex) gives 44100. The caller must make sure that four bytes
// exist at the offset.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

}  // namespace

// An empty result means that every listed program is present and executable for this user.
std::vector<std::string> missing_programs() {
  std::vector<std::string> missing;
  for (const char* program :
       {"/usr/bin/Xvfb", OPENBOX, "/usr/bin/dbus-daemon", BUS_LAUNCHER, "/usr/libexec/at-spi2-registryd",
        "/usr/bin/pulseaudio", "/usr/bin/pactl", PAPLAY, ESPEAK, "/usr/bin/xterm"}) {
    if (::access(program, X_OK) != 0) missing.push_back(program);
  }
  return missing;
}

DesktopSession::DesktopSession(const fs::path& dir) : dir_(dir), runtime_(dir / "session-run") {
  fs::create_directories(runtime_);
  // The XDG rules want the runtime directory to be accessible to its owner alone.
  fs::permissions(runtime_, fs::perms::owner_all);
  // sound_ is still null here and for the launcher below, so env() gives neither of them
  // PULSE_SERVER.
  window_manager_ = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{OPENBOX, "--sm-disable"}, env(), dir_ / "openbox.log");
  if (!poll([&] { return window_manager_running(display()); }, 30s)) {
    throw std::runtime_error(std::string("openbox did not start") + (window_manager_->running() ? "" : " (it ended)") +
                             ": " + window_manager_->stderr_text());
  }
  // The launcher starts the accessibility bus (and, on demand, its registry) at once, as a
  // desktop session does when accessibility is on.
  accessibility_bus_ = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{BUS_LAUNCHER, "--launch-immediately"}, env(), dir_ / "a11y-bus.log");
  if (!poll([&] { return accessibility_bus_up(bus_.address()); }, 30s)) {
    throw std::runtime_error("the accessibility bus did not start: " + accessibility_bus_->stderr_text());
  }
  const fs::path sound_dir = dir_ / "pulse";
  fs::create_directories(sound_dir);
  sound_ = std::make_unique<test_support::PulseDaemon>(sound_dir);
  // The app's sounds go to speakers of their own; only what the test plays reaches the
  // microphone, as with a real voice.
  if (!sound_->pactl({"load-module", "module-null-sink", "sink_name=speakers",
                      "sink_properties=device.description=Speakers"}) ||
      !sound_->pactl({"set-default-sink", "speakers"})) {
    throw std::runtime_error("the sound server has no speakers: " + sound_->log());
  }
}

// Stops the children in reverse order of their start. Waiting after SIGTERM makes sure each has
// ended before the next is signalled.
DesktopSession::~DesktopSession() {
  sound_.reset();
  for (auto* child : {accessibility_bus_.get(), window_manager_.get()}) {
    if (child && child->running()) {
      child->signal(SIGTERM);
      (void)child->wait();
    }
  }
}

// emplace leaves existing keys alone, so whatever the caller passes in extra wins over the
// session's values.
std::map<std::string, std::string> DesktopSession::env(std::map<std::string, std::string> extra) const {
  extra.emplace("DISPLAY", display());
  extra.emplace("DBUS_SESSION_BUS_ADDRESS", bus_.address());
  extra.emplace("XDG_RUNTIME_DIR", runtime_.string());
  extra.emplace("HOME", dir_.string());
  // No dconf daemon here; settings stay in memory.
  extra.emplace("GSETTINGS_BACKEND", "memory");
  if (sound_) extra.emplace("PULSE_SERVER", sound_->server());
  return extra;
}

// Blocks until the player ends, for about 60 seconds at most. True means that it ended in time
// with exit status 0. Naming the sink explicitly bypasses the default one, "speakers".
bool DesktopSession::play(const fs::path& wav) {
  test_support::ChildProcess player({PAPLAY, "--server=" + sound_->server(), "--device=tonesink", wav.string()},
                                    env(), dir_ / "paplay.log");
  const bool ended = poll([&] { return !player.running(); }, 60s);
  return ended && player.wait() == 0;
}

std::string DesktopSession::logs() const {
  std::string out;
  for (const char* name : {"openbox.log", "a11y-bus.log", "paplay.log"}) {
    out += std::string("--- ") + name + " ---\n" + read_text(dir_ / name);
  }
  if (sound_) out += "--- pulseaudio ---\n" + sound_->log();
  return out;
}

Keyboard::Keyboard(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}

Keyboard::~Keyboard() {
  if (x_) XCloseDisplay(x_);
}

bool Keyboard::ready() const {
  int event = 0, error = 0, major = 0, minor = 0;
  return x_ && XTestQueryExtension(x_, &event, &error, &major, &minor);
}

// Returns 0, which is never a valid X keycode, for an unknown key name, a key missing from the
// current mapping or a display that did not open.
unsigned Keyboard::code(const std::string& keysym) const {
  const KeySym sym = XStringToKeysym(keysym.c_str());
  return x_ && sym != NoSymbol ? XKeysymToKeycode(x_, sym) : 0;
}

// Needs an open display, so check ready() first. A key stays held until a second call with down
// false. CurrentTime is 0 and serves here as a delay of none; XSync waits until the server has
// handled the event.
void Keyboard::press(unsigned code, bool down) {
  XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
  XSync(x_, False);
}

// Follows two properties: the root window names the active window, and that window names its
// process. Returns 0 if the display is closed or either property is absent.
long Keyboard::active_pid() const {
  if (!x_) return 0;
  auto first_number = [this](::Window window, const char* name, Atom type_wanted) -> long {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(x_, window, XInternAtom(x_, name, False), 0, 1, False, type_wanted, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1) {
      // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so the cast must
      // be to long.
      value = *reinterpret_cast<const long*>(data);
    }
    if (data) XFree(data);
    return value;
  };
  const auto window = static_cast<::Window>(first_number(DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW", XA_WINDOW));
  return window ? first_number(window, "_NET_WM_PID", XA_CARDINAL) : 0;
}

Speech speak(const std::string& words, const fs::path& wav) {
  test_support::ChildProcess voice({ESPEAK, "-v", "en-us", "-s", "150", "-w", wav.string(), words}, {},
                                   wav.string() + ".log");
  if (voice.wait() != 0) throw std::runtime_error("espeak-ng failed: " + voice.stderr_text());
  // espeak-ng writes 16-bit mono PCM: find the format and data chunks.
  const std::string bytes = read_text(wav);
  Speech speech;
  speech.wav = wav;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    throw std::runtime_error("espeak-ng wrote no WAV file");
  }
  // Walks the RIFF chunks, each with a 4-byte id and a 4-byte size before its content, and skips
  // those it does not know.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = u32_at(bytes, at + 4);
    if (id == "fmt ") {
      // Counted from the chunk's start, offset 8 holds the format tag (1 is PCM), 10 the channels,
      // 12 the sample rate and 22 the bits per sample.
      if (u16_at(bytes, at + 8) != 1 || u16_at(bytes, at + 10) != 1 || u16_at(bytes, at + 22) != 16) {
        throw std::runtime_error("espeak-ng wrote an unexpected WAV format");
      }
      speech.rate = static_cast<int>(u32_at(bytes, at + 12));
    } else if (id == "data") {
      // espeak-ng writing to a file may leave the data size open: take what is there.
      size = std::min(size, bytes.size() - at - 8);
      // Scales to the range from -1 to just under 1: 16384 becomes 0.5. An odd last byte is
      // ignored.
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        speech.samples.push_back(static_cast<std::int16_t>(u16_at(bytes, at + 8 + i)) / 32768.0F);
      }
    }
    // Chunks are padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (speech.rate == 0 || speech.samples.empty()) throw std::runtime_error("espeak-ng wrote no speech");
  return speech;
}

// Returns start and end in seconds, or nothing if the sound is near silence. Samples after the
// last full window are left out.
std::optional<Span> voiced_span(const std::vector<float>& samples, int rate) {
  // Levels of 10 ms windows, so that single samples do not decide.
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  std::vector<double> levels;
  for (std::size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    levels.push_back(std::sqrt(sum / window));
  }
  const double peak = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  if (peak < 1e-3) return std::nullopt;
  // The threshold is relative to the loudest window, so quiet and loud recordings are treated
  // alike: with a peak of 0.2, windows from 0.02 up count.
  const auto loud = [&](double level) { return level >= peak / 10; };
  const auto first = std::find_if(levels.begin(), levels.end(), loud);
  const auto last = std::find_if(levels.rbegin(), levels.rend(), loud);
  // The end is that of the last loud window, not its start: if windows 12 to 80 are the outermost
  // loud ones, the span is 0.12 to 0.81.
  return Span{double(first - levels.begin()) / 100, double(levels.rend() - last) / 100};
}

}  // namespace road
