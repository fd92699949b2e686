/*
 * Reports the monitors and the pointer in y-up points and tells subscribers when the monitor
 * layout changes. Each query looks up the primary monitor afresh and flips GDK's coordinates
 * around its bottom-left corner, so values obtained before a layout change must not be mixed with
 * later ones. Without a display or a monitor the queries come back empty. GDK's signals reach the
 * subscribers through the heap-held Listeners, whose address the signal handlers and the
 * subscriptions share.
 */
#include "platform/linux/gdk_screens.hpp"

#include <gtk/gtk.h>

#include <map>

namespace platform::linux_impl {

struct GdkScreens::Listeners {
  std::map<int, std::function<void()>> fns;
  // Ids count up and are not reused, so ending an old subscription cannot remove a newer one.
  int next = 0;
  // Kept in connection order, which the destructor relies on to find each handler's owner.
  std::vector<gulong> handlers;
};

namespace {

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  // Without a primary output the first monitor holds the origin, as X lists them.
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// The primary monitor's bottom-left corner in X coordinates: the origin of the y-up space.
struct Origin {
  double left = 0;
  double bottom = 0;
};

std::optional<Origin> bottom_of_primary() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* primary = primary_monitor(display);
  if (!primary) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(primary, &g);
  return Origin{double(g.x), double(g.y + g.height)};
}

// The corner nearest the origin changes from top-left to bottom-left, hence the height in the sum.
// With the primary's bottom at 1080, a rectangle at y 100 and 200 high lands at 1080 - (100 + 200)
// = 780.
Rect flip(Rect r, Origin o) { return {{r.origin.x - o.left, o.bottom - (r.origin.y + r.size.height)}, r.size}; }
// The y formula is its own inverse: 1080 - (780 + 200) gives 100 again. Only the sign of the x
// shift differs from flip.
Rect unflip(Rect r, Origin o) { return {{r.origin.x + o.left, o.bottom - (r.origin.y + r.size.height)}, r.size}; }

Rect as_rect(const GdkRectangle& g) { return {{double(g.x), double(g.y)}, {double(g.width), double(g.height)}}; }

Monitor convert(GdkMonitor* monitor, Origin bottom) {
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  Monitor m;
  m.frame = flip(as_rect(geometry), bottom);
  m.work_area = flip(as_rect(work), bottom);
  m.scale = gdk_monitor_get_scale_factor(monitor);
  // Measured before flipping, while y still grows downwards: a work area starting at 30 on a
  // monitor starting at 0 gives an inset of 30.
  m.top_inset = double(work.y - geometry.y);
  return m;
}

void notify(GdkScreens::Listeners* listeners) {
  // Iterates over a copy, since a callback may subscribe or end a subscription and change the map.
  // One removed during the pass is therefore still called in that pass.
  auto fns = listeners->fns;
  for (auto& [_, fn] : fns) fn();
}

}  // namespace

GdkScreens::GdkScreens() : listeners_(std::make_unique<Listeners>()) {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!display || !screen) return;
  // The display's signals pass the monitor as an extra argument, so they need a three-argument
  // callback where the screen's signal takes two.
  auto changed = G_CALLBACK(+[](gpointer, gpointer, gpointer data) { notify(static_cast<Listeners*>(data)); });
  auto screen_changed = G_CALLBACK(+[](GdkScreen*, gpointer data) { notify(static_cast<Listeners*>(data)); });
  listeners_->handlers.push_back(g_signal_connect(display, "monitor-added", changed, listeners_.get()));
  listeners_->handlers.push_back(g_signal_connect(display, "monitor-removed", changed, listeners_.get()));
  listeners_->handlers.push_back(g_signal_connect(screen, "monitors-changed", screen_changed, listeners_.get()));
}

GdkScreens::~GdkScreens() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  if (!display || !screen) return;
  // The first two handlers sit on the display, the third on the screen.
  for (std::size_t i = 0; i < listeners_->handlers.size(); ++i) {
    gpointer owner = i < 2 ? static_cast<gpointer>(display) : static_cast<gpointer>(screen);
    g_signal_handler_disconnect(owner, listeners_->handlers[i]);
  }
}

std::vector<Monitor> GdkScreens::monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  auto bottom = bottom_of_primary();
  if (!display || !bottom) return out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    out.push_back(convert(gdk_display_get_monitor(display, i), *bottom));
  }
  return out;
}

std::optional<Monitor> GdkScreens::main_display() const {
  GdkDisplay* display = gdk_display_get_default();
  auto bottom = bottom_of_primary();
  if (!display || !bottom) return std::nullopt;
  GdkMonitor* primary = primary_monitor(display);
  if (!primary) return std::nullopt;
  return convert(primary, *bottom);
}

std::optional<Point> GdkScreens::pointer() const {
  GdkDisplay* display = gdk_display_get_default();
  auto bottom = bottom_of_primary();
  if (!display || !bottom) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!device) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(device, nullptr, &x, &y);
  // A point has no height to subtract, so this is not flip: with the bottom at 1080, y 100 becomes
  // 980.
  return Point{double(x) - bottom->left, bottom->bottom - double(y)};
}

Subscription GdkScreens::subscribe(std::function<void()> fn) {
  int id = listeners_->next++;
  listeners_->fns[id] = std::move(fn);
  // The closure holds a plain pointer to the listeners, so it must not run after this object is
  // destroyed.
  return Subscription([listeners = listeners_.get(), id] { listeners->fns.erase(id); });
}

std::optional<Rect> GdkScreens::from_x(Rect x_rect) const {
  auto bottom = bottom_of_primary();
  if (!bottom) return std::nullopt;
  return flip(x_rect, *bottom);
}

std::optional<Rect> GdkScreens::to_x(Rect y_up) const {
  auto bottom = bottom_of_primary();
  if (!bottom) return std::nullopt;
  return unflip(y_up, *bottom);
}

}  // namespace platform::linux_impl
