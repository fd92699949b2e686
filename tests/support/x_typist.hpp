#pragma once
// Keys as a user types them, through the XTest extension on a connection of the test's
// own to the display DISPLAY names. For tests that link Xlib and XTest; include after
// GoogleTest (X11's macros clash with its names).
#include <initializer_list>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace test_support {

class XTypist {
 public:
  XTypist() : display_(XOpenDisplay(nullptr)) {}
  ~XTypist() {
    if (display_) XCloseDisplay(display_);
  }
  XTypist(const XTypist&) = delete;
  XTypist& operator=(const XTypist&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  void key(KeySym sym, bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }
  // Types the sequence: positive keysyms press, negative release.
  void type(std::initializer_list<long> steps) {
    for (long step : steps) key(static_cast<KeySym>(step < 0 ? -step : step), step > 0);
  }

 private:
  Display* display_;
};

}  // namespace test_support
