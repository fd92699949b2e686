#include "platform/linux/xi2_press_counter.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace platform::linux_impl {

struct Xi2PressCounter::Watch {
  Display* display = nullptr;
  int opcode = 0;
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> keys{0}, left{0}, right{0}, other{0};
  std::thread thread;

  ~Watch() {
    if (thread.joinable()) {
      stop.store(true);
      (void)!::write(wake_write, "w", 1);
      thread.join();
    }
    if (display) XCloseDisplay(display);
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
  }

  bool open() {
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // Presses after this returns are counted.
    XSync(display, False);
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read = pipe_ends[0];
    wake_write = pipe_ends[1];
    thread = utils::named_thread("mirn-x-presses", [this] { run(); });
    return true;
  }

  void note(const XIRawEvent& raw, int type) {
    if (type == XI_RawKeyPress) {
      keys.fetch_add(1);
      return;
    }
    switch (raw.detail) {
      case 1:
        left.fetch_add(1);
        break;
      case 3:
        right.fetch_add(1);
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        break;  // the wheel
      default:
        other.fetch_add(1);
        break;
    }
  }

  void run() {
    while (!stop.load()) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
        note(*static_cast<const XIRawEvent*>(cookie->data), cookie->evtype);
        XFreeEventData(display, cookie);
      }
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_read, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & (POLLHUP | POLLERR)) return;
    }
  }
};

Xi2PressCounter::Xi2PressCounter() = default;
Xi2PressCounter::~Xi2PressCounter() = default;

std::optional<std::uint32_t> Xi2PressCounter::count(TapEventType type) {
  std::lock_guard lock(mutex_);
  if (!tried_) {
    tried_ = true;
    auto watch = std::make_unique<Watch>();
    if (watch->open()) {
      watch_ = std::move(watch);
    } else {
      LOG_WARN("no XInput 2.2 on this display: input press counts are unknown");
    }
  }
  if (!watch_) return std::nullopt;
  switch (type) {
    case TapEventType::KeyDown:
      return watch_->keys.load();
    case TapEventType::LeftMouseDown:
      return watch_->left.load();
    case TapEventType::RightMouseDown:
      return watch_->right.load();
    case TapEventType::OtherMouseDown:
      return watch_->other.load();
    default:
      return std::nullopt;
  }
}

}  // namespace platform::linux_impl
