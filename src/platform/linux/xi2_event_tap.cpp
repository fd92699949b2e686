#include "platform/linux/xi2_event_tap.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "logging/log.hpp"
#include "platform/linux/x_errors.hpp"
#include "platform/linux/x_keymap.hpp"
#include "utils/error_codes.hpp"

namespace platform::linux_impl {

namespace {

constexpr int KEYCODE_LIMIT = X_KEYCODE_LIMIT;
using Keymap = XKeymap;

// How long a change of the swallow chords waits for the tap thread and the X server. Only
// a hung server or a tap thread that never runs comes near it.
constexpr auto GRAB_ANSWER_BOUND = std::chrono::seconds(2);

bool caps_locked(Display* display) {
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
  return (state.locked_mods & LockMask) != 0;
}

// Grab refusals (another client holds the key) arrive as X errors; errors on our own
// connections are logged.
void adopt_display(Display* display) {
  own_x_errors(display, [](const XErrorEvent& error) {
    LOG_WARN("event tap: X error {} on request {}", static_cast<int>(error.error_code),
             static_cast<int>(error.request_code));
  });
}

void release_display(Display* display) {
  XCloseDisplay(display);
  release_x_errors(display);
}

class Xi2TapPort final : public EventTapPort {
 public:
  Xi2TapPort(Display* display, int xi_opcode, TapCallback callback, int wake_read, int wake_write)
      : display_(display),
        root_(DefaultRootWindow(display)),
        xi_opcode_(xi_opcode),
        callback_(std::move(callback)),
        wake_read_(wake_read),
        wake_write_(wake_write),
        keymap_(Keymap::read(display)),
        runner_(std::this_thread::get_id()) {
    caps_locked_ = caps_locked(display);
    read_held_modifiers();
  }

  // The server drops a closed client's grabs only once it notices the closed socket, after
  // requests other clients may already have sent: the grabs go first, answered.
  ~Xi2TapPort() override {
    for (const auto& grab : grabs_) XUngrabKey(display_, grab.first, grab.second, root_);
    XSync(display_, False);
    release_display(display_);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  void enable(bool on) override {
    {
      std::lock_guard lock(mutex_);
      enabled_.store(on);
      ++wanted_generation_;
    }
    wake();
  }

  bool valid() const override { return valid_.load(); }

  void run() override {
    {
      std::lock_guard lock(mutex_);
      runner_ = std::this_thread::get_id();
      returned_ = false;
    }
    run_loop();
    std::lock_guard lock(mutex_);
    returned_ = true;
    answered_.notify_all();
  }

  void stop() override {
    stop_requested_.store(true);
    wake();
  }

  void set_swallow_chords(std::vector<SwallowChord> chords) override {
    std::unique_lock lock(mutex_);
    wanted_ = std::move(chords);
    const std::uint64_t ticket = ++wanted_generation_;
    if (std::this_thread::get_id() == runner_) return;
    wake();
    // A tap that has stopped running grabs nothing more; the next run() applies the chords.
    bool answered = answered_.wait_for(lock, GRAB_ANSWER_BOUND,
                                       [&] { return applied_generation_ >= ticket || returned_; });
    if (!answered) LOG_WARN("event tap: the key grabs were not confirmed in time");
  }

 private:
  using Grab = std::pair<int, unsigned>;  // X key code, modifier mask

  void run_loop() {
    while (true) {
      sync_grabs();
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & (POLLHUP | POLLERR)) {
        valid_.store(false);
        return;
      }
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_read_, drain, sizeof drain) > 0) {
        }
        if (stop_requested_.exchange(false)) return;
      }
    }
  }

  void wake() { (void)!::write(wake_write_, "w", 1); }

  void read_held_modifiers() {
    char keys[32];
    XQueryKeymap(display_, keys);
    for (int x = 0; x < KEYCODE_LIMIT; ++x) {
      if (!(keys[x / 8] & (1 << (x % 8)))) continue;
      auto code = keymap_.code_of_x[static_cast<std::size_t>(x)];
      if (code && is_modifier_key(*code)) held_.insert(*code);
    }
  }

  std::uint64_t flags() const {
    std::uint64_t flags = caps_locked_ ? tap_flags::ALPHA_SHIFT : 0;
    for (auto code : held_) flags |= flag_of_modifier_key(code);
    return flags;
  }

  // Tap thread only: the X connection is not shared. Answers every change of the chords
  // made so far, once its grabs are in place.
  void sync_grabs() {
    std::vector<SwallowChord> wanted;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      wanted = enabled_.load() ? wanted_ : std::vector<SwallowChord>{};
      generation = wanted_generation_;
    }
    if (wanted != applied_) apply_grabs(std::move(wanted));
    std::lock_guard lock(mutex_);
    applied_generation_ = generation;
    answered_.notify_all();
  }

  // Answered by the server before it returns: a grab the server has not placed yet would
  // let the next press of its key through. Only grabs that change are touched: dropping and
  // re-placing a grab lets the next press of its key slip through to the focused window.
  void apply_grabs(std::vector<SwallowChord> wanted) {
    std::set<Grab> desired;
    for (const auto& chord : wanted) {
      // fn never reaches X clients, so a chord that needs it can never be typed.
      if ((chord.held & tap_flags::SECONDARY_FN) || chord.key_code == tap_keys::FUNCTION) continue;
      unsigned mask = keymap_.x_mask(chord.held);
      auto [first, last] = keymap_.x_of_code.equal_range(chord.key_code);
      for (auto it = first; it != last; ++it) {
        for (unsigned variant : keymap_.lock_variants(mask)) desired.insert({it->second, variant});
      }
    }
    for (const auto& grab : grabs_) {
      if (!desired.contains(grab)) XUngrabKey(display_, grab.first, grab.second, root_);
    }
    for (const auto& grab : desired) {
      if (!grabs_.contains(grab))
        XGrabKey(display_, grab.first, grab.second, root_, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display_, False);
    grabs_ = std::move(desired);
    applied_ = std::move(wanted);
  }

  void handle(XEvent& event) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      Keymap fresh = Keymap::read(display_);
      if (fresh.same_as(keymap_)) return;
      keymap_ = fresh;
      applied_.clear();  // re-grab under the new key codes, before the next key arrives
      for (const auto& grab : grabs_) XUngrabKey(display_, grab.first, grab.second, root_);
      grabs_.clear();
      sync_grabs();
      return;
    }
    std::optional<TapEvent> tap_event;
    if (event.type == KeyPress || event.type == KeyRelease) {
      // While one of our grabs is active the server sends its keys to us as core events
      // and leaves us out of the raw ones; the press that started the grab came both ways.
      tap_event = translate_once(static_cast<int>(event.xkey.keycode), event.type == KeyPress, false);
    } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_ &&
               XGetEventData(display_, &event.xcookie)) {
      tap_event = translate(event.xcookie.evtype, *static_cast<XIRawEvent*>(event.xcookie.data));
      XFreeEventData(display_, &event.xcookie);
    }
    if (tap_event && enabled_.load()) (void)callback_(*tap_event);
  }

  // Each physical press and release once, whichever way it came.
  std::optional<TapEvent> translate_once(int x_code, bool press, bool raw) {
    if (x_code < 0 || x_code >= KEYCODE_LIMIT) return std::nullopt;
    bool down = x_down_.test(static_cast<std::size_t>(x_code));
    if (press && down && !raw) return std::nullopt;
    if (!press && !down) return std::nullopt;
    x_down_.set(static_cast<std::size_t>(x_code), press);
    return translate_key(x_code, press);
  }

  std::optional<TapEvent> translate(int type, const XIRawEvent& raw) {
    switch (type) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease:
        return translate_once(raw.detail, type == XI_RawKeyPress, true);
      case XI_RawButtonPress:
      case XI_RawButtonRelease:
        return translate_button(raw.detail, type == XI_RawButtonPress);
      default:
        return std::nullopt;
    }
  }

  std::optional<TapEvent> translate_key(int x_code, bool press) {
    if (x_code < 0 || x_code >= KEYCODE_LIMIT) return std::nullopt;
    auto code = keymap_.code_of_x[static_cast<std::size_t>(x_code)];
    if (!code) return std::nullopt;
    if (*code == tap_keys::CAPS_LOCK) {
      if (!press) return std::nullopt;
      caps_locked_ = !caps_locked_;
      return TapEvent{TapEventType::FlagsChanged, *code, flags(), 0};
    }
    if (is_modifier_key(*code)) {
      // Held modifiers do not repeat; a second key of the same code changes nothing.
      bool held = held_.contains(*code);
      if (press == held) return std::nullopt;
      if (press) {
        held_.insert(*code);
      } else {
        held_.erase(*code);
      }
      return TapEvent{TapEventType::FlagsChanged, *code, flags(), 0};
    }
    return TapEvent{press ? TapEventType::KeyDown : TapEventType::KeyUp, *code, flags(), 0};
  }

  std::optional<TapEvent> translate_button(int x_button, bool press) {
    switch (x_button) {
      case 1:
        return TapEvent{press ? TapEventType::LeftMouseDown : TapEventType::LeftMouseUp, 0, flags(), 0};
      case 3:
        return TapEvent{press ? TapEventType::RightMouseDown : TapEventType::RightMouseUp, 0, flags(), 1};
      case 2:
      case 8:
      case 9: {
        std::int64_t button = x_button == 2 ? 2 : x_button - 5;
        return TapEvent{press ? TapEventType::OtherMouseDown : TapEventType::OtherMouseUp, 0, flags(), button};
      }
      default:
        return std::nullopt;  // wheel steps and unnamed buttons
    }
  }

  Display* display_;
  Window root_;
  int xi_opcode_;
  TapCallback callback_;
  int wake_read_;
  int wake_write_;
  Keymap keymap_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> valid_{true};
  std::atomic<bool> stop_requested_{false};
  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<SwallowChord> wanted_;
  std::uint64_t wanted_generation_ = 0;
  std::uint64_t applied_generation_ = 0;
  // The thread that runs (or, before run(), created and will run) the tap, and whether its
  // run() has returned.
  std::thread::id runner_;
  bool returned_ = false;
  // Tap thread only.
  std::vector<SwallowChord> applied_;
  std::set<Grab> grabs_;
  std::set<std::uint16_t> held_;
  std::bitset<KEYCODE_LIMIT> x_down_;
  bool caps_locked_ = false;
};

std::optional<int> select_raw_events(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  // 2.2 or later: raw events keep coming while a client (this one too) grabs the keyboard.
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
    return std::nullopt;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return opcode;
}

}  // namespace

struct Xi2EventTap::Query {
  Display* display;
  Keymap keymap;
};

Xi2EventTap::Xi2EventTap() = default;

Xi2EventTap::~Xi2EventTap() {
  if (query_) release_display(query_->display);
}

PResult<std::unique_ptr<EventTapPort>> Xi2EventTap::create_tap(TapCallback callback) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::unexpected(PlatformError(utils::REFUSED, "no X display"));
  adopt_display(display);
  auto opcode = select_raw_events(display);
  if (!opcode) {
    release_display(display);
    return std::unexpected(PlatformError(utils::REFUSED, "XInput 2.2 unavailable"));
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    release_display(display);
    return std::unexpected(PlatformError(utils::REFUSED, "no wake pipe"));
  }
  return std::make_unique<Xi2TapPort>(display, *opcode, std::move(callback), wake[0], wake[1]);
}

std::uint64_t Xi2EventTap::combined_flags() {
  std::lock_guard lock(mutex_);
  if (!query_) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    adopt_display(display);
    query_ = std::make_unique<Query>(Query{display, Keymap::read(display)});
  }
  char keys[32];
  XQueryKeymap(query_->display, keys);
  std::uint64_t flags = caps_locked(query_->display) ? tap_flags::ALPHA_SHIFT : 0;
  for (int x = 0; x < KEYCODE_LIMIT; ++x) {
    if (!(keys[x / 8] & (1 << (x % 8)))) continue;
    if (auto code = query_->keymap.code_of_x[static_cast<std::size_t>(x)]) flags |= flag_of_modifier_key(*code);
  }
  return flags;
}

}  // namespace platform::linux_impl
