/*
 * Turns windows owned by GtkWindows into floating panels and changes them by label. make_panel has
 * to come first, as the other calls go through panel(), which refuses a label that was not
 * registered. The mouse setting and input region are stored per label, because a window that is
 * not yet realized cannot be shaped; order_in applies them once it is shown. Frames and origins
 * pass through GdkScreens, and fail when there is no monitor to measure from.
 */
#include "platform/linux/gtk_panels.hpp"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace platform::linux_impl {

namespace {

// The one bit of the behaviour mask that is read here.
constexpr std::uint64_t JOINS_ALL_SPACES = 1;

// Before the window is realized there is nothing to shape; showing it shapes it.
void apply_input_shape(GtkWidget* window, bool ignores_mouse, const std::optional<std::vector<Rect>>& region) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  if (!ignores_mouse && !region) {
    // A null shape removes any earlier one, so the whole window takes input again. That is the
    // opposite of an empty region.
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  // Starts empty, and stays so when the mouse is ignored: every click then falls through, whatever
  // region is stored. A region holding no rectangles has the same effect.
  cairo_region_t* shape = cairo_region_create();
  if (!ignores_mouse) {
    for (const Rect& r : *region) {
      // Whole pixels that cover the rectangle, so its edges still take the click.
      const int left = static_cast<int>(std::floor(r.origin.x));
      const int top = static_cast<int>(std::floor(r.origin.y));
      // Rounds the far edges up and subtracts the rounded-down near ones: x 10.4 with width 20.2
      // ends at 30.6, so it covers 10 to 31, 21 pixels wide. Rounding the width alone could miss
      // the last pixel.
      const cairo_rectangle_int_t pixels{left, top, static_cast<int>(std::ceil(r.origin.x + r.size.width)) - left,
                                         static_cast<int>(std::ceil(r.origin.y + r.size.height)) - top};
      if (pixels.width > 0 && pixels.height > 0) cairo_region_union_rectangle(shape, &pixels);
    }
  }
  // Rectangles are used as given, measured from the window's top-left corner with y downwards;
  // unlike frames, they are not flipped.
  gdk_window_input_shape_combine_region(gdk, shape, 0, 0);
  cairo_region_destroy(shape);
}

}  // namespace

// Both lookups are needed: a label is never taken out of panels_ here, so being registered does
// not prove that its window exists.
PResult<_GtkWidget*> GtkPanels::panel(const std::string& label) const {
  if (!panels_.contains(label)) return std::unexpected(PlatformError{utils::NOT_FOUND, "no panel " + label});
  auto* window = windows_.toplevel(label);
  if (!window) return std::unexpected(PlatformError{utils::NOT_FOUND, "no window " + label});
  return window;
}

PResult<void> GtkPanels::make_panel(const std::string& label) {
  GtkWidget* window = windows_.toplevel(label);
  if (!window) return std::unexpected(PlatformError{utils::NOT_FOUND, "no window " + label});
  auto* gtk_window = GTK_WINDOW(window);
  // The type hint has to be in place before the window is first shown, so a window already
  // realized keeps the one it has.
  if (!gtk_widget_get_realized(window)) gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_accept_focus(gtk_window, FALSE);
  gtk_window_set_focus_on_map(gtk_window, FALSE);
  gtk_window_set_skip_taskbar_hint(gtk_window, TRUE);
  gtk_window_set_skip_pager_hint(gtk_window, TRUE);
  gtk_window_set_keep_above(gtk_window, TRUE);
  // Making a panel twice keeps the stored mouse setting and region.
  panels_.try_emplace(label);
  return {};
}

PResult<void> GtkPanels::set_level(const std::string& label, int level) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // Levels collapse to two states: 3 and 25 both keep the panel above, while 0 and negative levels
  // release it.
  gtk_window_set_keep_above(GTK_WINDOW(*window), level > 0);
  return {};
}

PResult<void> GtkPanels::set_has_shadow(const std::string& label, bool) {
  // The value itself is not used; the call just reports whether the panel exists.
  if (auto window = panel(label); !window) return std::unexpected(window.error());
  return {};
}

PResult<void> GtkPanels::set_style_mask(const std::string& label, std::uint64_t) {
  if (auto window = panel(label); !window) return std::unexpected(window.error());
  return {};
}

PResult<void> GtkPanels::set_collection_behaviour(const std::string& label, std::uint64_t behaviour) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  if (behaviour & JOINS_ALL_SPACES) {
    gtk_window_stick(GTK_WINDOW(*window));
  } else {
    gtk_window_unstick(GTK_WINDOW(*window));
  }
  return {};
}

PResult<void> GtkPanels::set_corner_radius(const std::string& label, double) {
  if (auto window = panel(label); !window) return std::unexpected(window.error());
  return {};
}

PResult<void> GtkPanels::set_clear_background(const std::string& label) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(*window));
  if (!visual) return std::unexpected(PlatformError{UNSUPPORTED, "no RGBA visual on this screen"});
  // A widget's visual is fixed once it is realized, so for full effect this call belongs before
  // the panel is first shown.
  if (!gtk_widget_get_realized(*window)) gtk_widget_set_visual(*window, visual);
  gtk_widget_set_app_paintable(*window, TRUE);
  return {};
}

PResult<void> GtkPanels::set_ignores_mouse(const std::string& label, bool ignores) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // panel() has already found the label, so the lookup cannot add an entry.
  Panel& state = panels_[label];
  state.ignores_mouse = ignores;
  // The stored region is passed along, so it takes effect again as soon as the mouse is no longer
  // ignored.
  apply_input_shape(*window, ignores, state.region);
  return {};
}

PResult<void> GtkPanels::set_input_region(const std::string& label, std::optional<std::vector<Rect>> region) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  Panel& state = panels_[label];
  // No value means the whole window takes clicks; an empty list means none of it does. It is
  // stored even while the mouse is ignored.
  state.region = std::move(region);
  apply_input_shape(*window, state.ignores_mouse, state.region);
  return {};
}

PResult<void> GtkPanels::set_sharing_type(const std::string& label, SharingType) {
  if (auto window = panel(label); !window) return std::unexpected(window.error());
  return {};
}

PResult<Rect> GtkPanels::frame(const std::string& label) const {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(*window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(*window), &width, &height);
  auto y_up = screens_.from_x(Rect{{double(x), double(y)}, {double(width), double(height)}});
  if (!y_up) return std::unexpected(PlatformError{UNKNOWN, "no monitor to measure the panel from"});
  return *y_up;
}

PResult<void> GtkPanels::set_frame(const std::string& label, Rect frame) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // Converted before anything is touched, so a failure leaves both position and size as they were.
  auto x_frame = screens_.to_x(frame);
  if (!x_frame) return std::unexpected(PlatformError{UNKNOWN, "no monitor to place the panel on"});
  gtk_window_move(GTK_WINDOW(*window), static_cast<int>(x_frame->origin.x), static_cast<int>(x_frame->origin.y));
  gtk_window_resize(GTK_WINDOW(*window), static_cast<int>(x_frame->size.width),
                    static_cast<int>(x_frame->size.height));
  return {};
}

PResult<void> GtkPanels::order_in(const std::string& label) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // Showing comes first because it realizes the window; before that there is no GdkWindow to
  // shape.
  gtk_widget_show(*window);
  const Panel& state = panels_[label];
  apply_input_shape(*window, state.ignores_mouse, state.region);
  return {};
}

PResult<void> GtkPanels::order_out(const std::string& label) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // The stored mouse setting and region survive hiding, ready for the next order_in.
  gtk_widget_hide(*window);
  return {};
}

}  // namespace platform::linux_impl

namespace platform::linux_impl {

PResult<bool> GtkPanels::is_visible(const std::string& label) const {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  // Tells whether the widget is shown, not whether other windows cover it.
  return static_cast<bool>(gtk_widget_get_visible(*window));
}

PResult<void> GtkPanels::set_origin(const std::string& label, Point origin) {
  auto window = panel(label);
  if (!window) return std::unexpected(window.error());
  int width = 0, height = 0;
  // The origin is the bottom-left corner but GTK moves the top-left one, so the current height is
  // needed: with the primary's bottom at 1080, origin y 40 and height 200 give X y 1080 - (40 +
  // 200) = 840.
  gtk_window_get_size(GTK_WINDOW(*window), &width, &height);
  auto x_frame = screens_.to_x(Rect{origin, {double(width), double(height)}});
  if (!x_frame) return std::unexpected(PlatformError{UNKNOWN, "no monitor to place the panel on"});
  gtk_window_move(GTK_WINDOW(*window), static_cast<int>(x_frame->origin.x), static_cast<int>(x_frame->origin.y));
  return {};
}

}  // namespace platform::linux_impl
