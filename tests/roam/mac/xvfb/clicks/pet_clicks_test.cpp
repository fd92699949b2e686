// Clicks on the standing pet's window on a real X desktop (Xvfb, openbox, xcompmgr), typed
// through XTest: once the page has said where it draws, a click on the window's clear corner
// reaches the window below it and a click on the drawn pet reaches the pet's page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// X11's macros clash with names inside GoogleTest: included last.
#include "roam/mac/xvfb/linux_pet_window.hpp"
#include "support/page_script.hpp"
#include "support/x_session.hpp"

#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace {

using test_support::pump_until;

constexpr const char* PAGE =
    "<!doctype html><title>Recording Overlay</title><body style='margin:0;background:transparent'>";

// A window filling the screen under the pet, one button all over it.
struct WindowBelow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* button = gtk_button_new_with_label("Next");
  int clicks = 0;

  WindowBelow() {
    gtk_window_set_title(GTK_WINDOW(window), "Wizard");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), button);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) { ++static_cast<WindowBelow*>(self)->clicks; }),
                     this);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  ~WindowBelow() { gtk_widget_destroy(window); }
};

void click_at(int x, int y) {
  Display* display = test_support::gdk_xdisplay();
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Whether the window manager's frame around `client` takes a press at the screen point (x, y):
// it copies the client's input shape onto the frame once it has seen the change.
bool frame_takes(::Window client, int x, int y) {
  Display* display = test_support::gdk_xdisplay();
  ::Window frame = client;
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count)) return true;
    if (children) XFree(children);
    if (parent == root) break;
    frame = parent;
  }
  int left = 0, top = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, frame, DefaultRootWindow(display), 0, 0, &left, &top, &child);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, frame, ShapeInput, &count, &ordering);
  bool inside = false;
  for (int i = 0; i < count; ++i) {
    const XRectangle& r = rects[i];
    inside = inside || (x - left >= r.x && x - left < r.x + r.width && y - top >= r.y && y - top < r.y + r.height);
  }
  if (rects) XFree(rects);
  return inside;
}

#ifdef MIRN_TEST_HOOKS
TEST(PetClicks, ReachTheWindowBelowExceptWhereThePetIsDrawn) {
  test_support::ManagedDesktop desktop;
  ASSERT_TRUE(desktop.open()) << "GTK or openbox did not start";
  platform::linux_impl::GdkCompositing compositing;
  test_support::SessionProgram xcompmgr{"xcompmgr"};
  ASSERT_TRUE(pump_until([&] { return compositing.composited(); })) << "xcompmgr did not take the screen";

  WindowBelow below;
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(below.window) && test_support::managed(below.window); }));

  roam_test::LinuxPetWindow rig(PAGE);
  auto& [loop, screens, opener, windows, panels] = rig.gtk;
  GtkWidget* panel = rig.make_panel();
  ASSERT_NE(panel, nullptr);

  // A cat sitting on the bottom edge of the screen.
  std::vector<roam::place::Screen> list = rig.screens();
  settings::PetRoamSettings cat;
  cat.character = "cat0";
  std::optional<roam::place::Layout> layout = roam::place::layout(list, {}, cat.character, 3);
  ASSERT_TRUE(layout && !layout->no_room);
  roam::brain::View view;
  view.shown = true;
  view.pos = 8;
  std::optional<roam::place::Rect> no_drag;
  auto [frame, geometry] = roam::compose_frame({view, layout, cat, std::nullopt, true, false, no_drag});
  frame.emit = true;
  rig.window->apply_frame(frame);

  const int side = static_cast<int>(layout->box);
  XRectangle at{};
  ASSERT_TRUE(pump_until([&] {
    return gtk_widget_get_mapped(panel) && test_support::managed(panel) &&
           test_support::root_geometry(test_support::xid_of(panel), at) && at.width == side && at.height == side;
  })) << "the pet's window never stood on the screen";
  auto counted = test_support::page_script(
      windows, overlay::LABEL,
      "window.presses = 0; addEventListener('mousedown', () => { window.presses++; }); return true;");
  ASSERT_EQ(counted, "true");
  auto presses = [&] { return test_support::page_script(windows, overlay::LABEL, "return window.presses;"); };

  // The page draws the pet in the middle of its box.
  const double third = side / 3.0;
  roam::mac::shape_pet_panel(panels, &rig.stage, {platform::Rect{{third, third}, {third, third}}});

  XRectangle under{};
  ASSERT_TRUE(pump_until([&] {
    return test_support::root_geometry(test_support::xid_of(below.window), under) && under.y + under.height > at.y + 2 &&
           under.x <= at.x;
  })) << "the window below does not reach under the pet";

  // The clear corner: the window below takes the click, the pet's page sees nothing.
  ASSERT_TRUE(pump_until([&] { return !frame_takes(test_support::xid_of(panel), at.x + 2, at.y + 2); }))
      << "the window manager never shaped the pet's frame";
  click_at(at.x + 2, at.y + 2);
  ASSERT_TRUE(pump_until([&] { return below.clicks == 1; })) << "the click on the clear corner stayed in the pet's window";
  EXPECT_EQ(presses(), "0");

  // The pet itself: its page takes the click, the window below does not.
  click_at(at.x + side / 2, at.y + side / 2);
  ASSERT_TRUE(pump_until([&] { return presses() == "1"; })) << "the click on the pet never reached its page";
  EXPECT_EQ(below.clicks, 1);
}
#endif

}  // namespace
