/*
 * Reads window properties over a private X connection, in series that each hold the connection's
 * lock. A Reads object opens the display if needed and clears its error count; numbers() and
 * bytes() fetch through read(), and ok() tells at the end whether the series can be believed. X
 * errors reach the count through the sink given to own_x_errors.
 */
#include "platform/linux/x_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>

#include "logging/log.hpp"
#include "platform/linux/x_errors.hpp"

namespace platform::linux_impl {

namespace {

// Errors on our connections are counted for the series that caused them.
std::mutex ERRORS_MUTEX;
std::map<Display*, int> ERRORS;

int error_count(Display* display) {
  std::lock_guard lock(ERRORS_MUTEX);
  auto it = ERRORS.find(display);
  return it == ERRORS.end() ? 0 : it->second;
}

void reset_errors(Display* display) {
  std::lock_guard lock(ERRORS_MUTEX);
  ERRORS[display] = 0;
}

}  // namespace

XDesktop::Reads::PropertyData::~PropertyData() {
  if (data) XFree(data);
}

XDesktop::XDesktop() = default;

// The connection is made by the first series of reads, so that opening it costs nothing
// while the app is still putting its window on screen.
void XDesktop::open_locked() {
  // Set before the attempt, so a display that failed to open is not tried again.
  opened_ = true;
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    LOG_INFO("desktop: no X display, the window manager's state is unknown");
    return;
  }
  reset_errors(display_);
  own_x_errors(display_, [display = display_](const XErrorEvent&) {
    std::lock_guard lock(ERRORS_MUTEX);
    ++ERRORS[display];
  });
  root_ = DefaultRootWindow(display_);
}

XDesktop::~XDesktop() {
  if (!display_) return;
  // Closing can still deliver errors, so the sink is released only afterwards. ERRORS_MUTEX is
  // taken last: the sink takes it while the sink table is locked, and the opposite order could
  // deadlock.
  XCloseDisplay(display_);
  release_x_errors(display_);
  std::lock_guard lock(ERRORS_MUTEX);
  ERRORS.erase(display_);
}

// The lock is held until this object is destroyed, so a second series on the same thread and owner
// would deadlock.
XDesktop::Reads::Reads(XDesktop& owner) : lock_(owner.mutex_), owner_(owner) {
  if (!owner_.opened_) owner_.open_locked();
  if (owner_.display_) reset_errors(owner_.display_);
}

XDesktop::Reads::~Reads() = default;

bool XDesktop::Reads::ok() const {
  if (!owner_.display_) return false;
  // X errors arrive asynchronously; the sync waits until the server has handled all earlier
  // requests, so their errors are counted.
  XSync(owner_.display_, False);
  return error_count(owner_.display_) == 0;
}

XId XDesktop::Reads::atom(const char* name) const {
  return owner_.display_ ? XInternAtom(owner_.display_, name, False) : 0;
}

std::optional<std::vector<unsigned long>> XDesktop::Reads::numbers(XId window, const char* property) const {
  PropertyData data;
  if (!read(window, property, 32, data)) return std::nullopt;
  // Xlib hands 32-bit items over as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(data.data);
  return std::vector<unsigned long>(items, items + data.count);
}

std::optional<std::string> XDesktop::Reads::bytes(XId window, const char* property) const {
  PropertyData data;
  if (!read(window, property, 8, data)) return std::nullopt;
  // The length comes from count, so zero bytes inside the value are kept.
  return std::string(reinterpret_cast<const char*>(data.data), data.count);
}

bool XDesktop::Reads::read(XId window, const char* property, int format, PropertyData& out) const {
  if (!owner_.display_) return false;
  Atom type = 0;
  int got_format = 0;
  unsigned long after = 0;
  // The limit of 4096 is in 32-bit units: up to 4096 numbers or 16384 bytes. An absent property
  // has type None; an empty one still gets a buffer from Xlib and reads as an empty value.
  return XGetWindowProperty(owner_.display_, window, atom(property), 0, 4096, False, AnyPropertyType, &type,
                            &got_format, &out.count, &after, &out.data) == Success &&
         type != None && got_format == format && out.data;
}

}  // namespace platform::linux_impl
