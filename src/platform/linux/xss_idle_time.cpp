/*
 * Asks the X server for the idle time through one XDesktop::Reads held for the whole call, and
 * answers NaN at the first step that fails.
 */
#include "platform/linux/xss_idle_time.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cmath>

#include "platform/linux/x_desktop.hpp"

namespace platform::linux_impl {

double XssIdleTime::seconds_since_input() const {
  XDesktop::Reads x(x_);
  if (!x.ok()) return std::nan("");
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(x.display(), &event_base, &error_base)) return std::nan("");
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nan("");
  double seconds = std::nan("");
  // The server counts milliseconds: 1500 becomes 1.5.
  if (XScreenSaverQueryInfo(x.display(), x.root(), info)) seconds = static_cast<double>(info->idle) / 1000.0;
  XFree(info);
  return seconds;
}

}  // namespace platform::linux_impl
