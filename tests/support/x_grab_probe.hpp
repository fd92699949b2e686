#pragma once
// Another X client asking for a key: whether some client holds a passive grab on it right
// now. X answers a grab that is taken with an access error, so the probe tries the grab
// itself and lets go of it again. Include after GoogleTest: X11's macros clash with it.
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace test_support {

class XGrabProbe {
 public:
  XGrabProbe() : display_(XOpenDisplay(nullptr)) {
    static std::once_flag installed;
    std::call_once(installed, [] { previous_handler() = XSetErrorHandler(on_error); });
    probe_display().store(display_);
  }
  ~XGrabProbe() {
    probe_display().store(nullptr);
    if (display_) XCloseDisplay(display_);
  }
  XGrabProbe(const XGrabProbe&) = delete;
  XGrabProbe& operator=(const XGrabProbe&) = delete;

  bool ok() const { return display_ != nullptr; }

  // True when another client holds the key under exactly this modifier mask.
  bool taken(KeySym keysym, unsigned mask) {
    const int code = XKeysymToKeycode(display_, keysym);
    refused().store(false);
    XGrabKey(display_, code, mask, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    if (refused().load()) return true;
    XUngrabKey(display_, code, mask, DefaultRootWindow(display_));
    XSync(display_, False);
    return false;
  }

 private:
  static std::atomic<Display*>& probe_display() {
    static std::atomic<Display*> display{nullptr};
    return display;
  }
  static std::atomic<bool>& refused() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  static XErrorHandler& previous_handler() {
    static XErrorHandler handler = nullptr;
    return handler;
  }
  static int on_error(Display* display, XErrorEvent* error) {
    if (display == probe_display().load()) {
      if (error->error_code == BadAccess) refused().store(true);
      return 0;
    }
    return previous_handler() ? previous_handler()(display, error) : 0;
  }

  Display* display_;
};

}  // namespace test_support
