/*
 * Reads the window manager's stacking list and the RandR monitors, and turns them into window
 * records and monitor tops in points. Both public methods open their own XDesktop::Reads and take
 * the monitors and the scale anew, so nothing is cached between calls. Comparisons between
 * positions are made in pixels; the shift to the primary monitor and the scaling come last.
 */
#include "platform/linux/ewmh_window_list.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/linux/x_desktop.hpp"

namespace platform::linux_impl {

namespace {

constexpr std::size_t MAX_DISPLAYS = 16;
constexpr std::int64_t FLOATING_LAYER = 3;
constexpr std::int64_t DOCK_LAYER = 20;
constexpr std::int64_t TOP_BAR_LAYER = 24;

// GDK_SCALE=2 gives 0.5. An unset value, one that atoi reads as 0, or a negative one gives 1.0, so
// the result is never zero or negative.
double points_per_pixel() {
  const char* scale = std::getenv("GDK_SCALE");
  const int factor = scale ? std::atoi(scale) : 1;
  return factor >= 1 ? 1.0 / factor : 1.0;
}

struct Monitors {
  std::vector<int> tops;  // pixels, root coordinates
  int primary_top = 0;
};

// Always returns at least one top. primary_top stays 0 when no monitor is marked primary.
// XRRGetMonitors needs RandR 1.5 on the server, hence the version check before it.
Monitors read_monitors(const XDesktop::Reads& x) {
  Monitors out;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  Display* display = x.display();
  if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, x.root(), True, &count);
    for (int i = 0; i < count && out.tops.size() < MAX_DISPLAYS; ++i) {
      out.tops.push_back(monitors[i].y);
      if (monitors[i].primary) out.primary_top = monitors[i].y;
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  // Without monitor information the root window is the one display.
  if (out.tops.empty()) out.tops.push_back(0);
  return out;
}

// A property that could not be read counts as not holding the value.
bool contains(const std::optional<std::vector<unsigned long>>& list, unsigned long value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

struct Kind {
  bool desktop = false;
  bool dock = false;
  bool floating = false;
  bool hidden = false;
};

// The flags are not exclusive: a dock kept above others is both dock and floating, and
// on_screen_windows settles which one counts.
Kind kind_of(const XDesktop::Reads& x, XId window) {
  const auto types = x.numbers(window, "_NET_WM_WINDOW_TYPE");
  const auto states = x.numbers(window, "_NET_WM_STATE");
  Kind kind;
  kind.desktop = contains(types, x.atom("_NET_WM_WINDOW_TYPE_DESKTOP"));
  kind.dock = contains(types, x.atom("_NET_WM_WINDOW_TYPE_DOCK"));
  kind.hidden = contains(states, x.atom("_NET_WM_STATE_HIDDEN"));
  kind.floating = contains(states, x.atom("_NET_WM_STATE_ABOVE"));
  for (const char* type : {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_SPLASH",
                           "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_MENU"}) {
    kind.floating = kind.floating || contains(types, x.atom(type));
  }
  return kind;
}

}  // namespace

// All or nothing: if a viewable window that counts has no pid, or a window is gone before its
// attributes are read, the answer is nullopt rather than a list with a gap. An empty list means
// that no window is on screen.
std::optional<std::vector<WindowInfo>> EwmhWindowList::on_screen_windows() const {
  XDesktop::Reads x(x_);
  if (!x.ok()) return std::nullopt;
  const auto stacking = x.numbers(x.root(), "_NET_CLIENT_LIST_STACKING");
  if (!stacking) return std::nullopt;
  const Monitors monitors = read_monitors(x);
  const double scale = points_per_pixel();
  std::vector<WindowInfo> windows;
  // The stacking list runs bottom to top.
  for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
    const XId window = *it;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display(), window, &attributes)) return std::nullopt;
    if (attributes.map_state != IsViewable) continue;
    const Kind kind = kind_of(x, window);
    if (kind.desktop || kind.hidden) continue;
    const auto pid = x.numbers(window, "_NET_WM_PID");
    if (!pid || pid->empty()) return std::nullopt;
    int root_x = 0, root_y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which is often the window manager's
    // frame, so the window's own corner is translated to root coordinates.
    if (!XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &root_x, &root_y, &child)) return std::nullopt;
    WindowInfo info;
    // With the primary top at 1080 and a scale of 0.5, a root_y of 1500 gives 210; a window above
    // the primary monitor gets a negative top.
    info.top = (root_y - monitors.primary_top) * scale;
    info.height = attributes.height * scale;
    info.left = root_x * scale;
    info.width = attributes.width * scale;
    // Capped before narrowing, so a huge value cannot turn into a negative pid.
    info.owner_pid = static_cast<std::int32_t>(std::min<unsigned long>(pid->front(), INT32_MAX));
    if (kind.dock) {
      // One pixel of slack: with tops 0 and 1080, a dock at 1081 is a top bar and one at 1040 is
      // not.
      const bool at_top = std::any_of(monitors.tops.begin(), monitors.tops.end(), [&](int top) {
        return std::abs(root_y - top) <= 1;
      });
      info.layer = at_top ? TOP_BAR_LAYER : DOCK_LAYER;
    } else {
      info.layer = kind.floating ? FLOATING_LAYER : 0;
    }
    windows.push_back(info);
  }
  // Asked again after the loop, so that a failure during the reads discards the list.
  if (!x.ok()) return std::nullopt;
  return windows;
}

// Empty only when the display cannot be read. Tops 0 and 1080 with the second monitor primary give
// -1080 and 0 at scale 1.
std::vector<double> EwmhWindowList::display_tops() const {
  XDesktop::Reads x(x_);
  if (!x.ok()) return {};
  const Monitors monitors = read_monitors(x);
  const double scale = points_per_pixel();
  std::vector<double> tops;
  for (int top : monitors.tops) tops.push_back((top - monitors.primary_top) * scale);
  return tops;
}

}  // namespace platform::linux_impl
