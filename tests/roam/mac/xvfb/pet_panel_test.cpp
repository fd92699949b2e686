// The pet on a real X desktop (Xvfb, openbox, and xcompmgr once it starts): with no
// compositing manager the pet stays in and says why; with one, its panel walks along the
// bottom edge above the window the user types in, which keeps the focus, and the panel's
// page still gets animation frames although it never has the focus.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "overlay/display.hpp"
#include "platform/linux/pet_window_facilities.hpp"
#include "roam/pet.hpp"
#include "roam/pet_rig.hpp"
// X11's macros clash with names inside GoogleTest: included last.
#include "roam/mac/xvfb/linux_pet_window.hpp"
#include "support/page_script.hpp"
#include "support/x_session.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::pump_until;

// The overlay page stands in as a page that only counts its animation frames.
constexpr const char* PAGE = "<!doctype html><title>Recording Overlay</title><body style='background:transparent'>";

TEST(PetOnTheDesktop, RoamsOnlyOnACompositedScreenAndWalksTheBottomEdgeWithoutTakingTheFocus) {
  test_support::ManagedDesktop desktop;
  ASSERT_TRUE(desktop.open()) << "GTK or openbox did not start";

  // No compositing manager yet: the pet reports itself off as unsupported.
  platform::linux_impl::GdkCompositing compositing;
  roam_test::PetRig rig;
  rig.compositing = &compositing;
  rig.start();
  rig.bring_out();
  EXPECT_EQ(rig.status().off, roam::brain::Off::Unsupported);
  EXPECT_FALSE(rig.status().roaming);

  test_support::SessionProgram xcompmgr{"xcompmgr"};
  ASSERT_TRUE(pump_until([&] { return compositing.composited(); })) << "xcompmgr did not take the screen";
  rig.settle();
  EXPECT_EQ(rig.status().off, std::nullopt);
  EXPECT_TRUE(rig.status().roaming);

  test_support::EditorWindow editor;
  ASSERT_TRUE(pump_until([&] { return editor.focused(); })) << "the editor never got the focus";

  roam_test::LinuxPetWindow linux_pet(PAGE);
  auto& [loop, screens, opener, windows, panels] = linux_pet.gtk;
  GtkWidget* panel = linux_pet.make_panel();
  ASSERT_NE(panel, nullptr);
  auto& pet = linux_pet.pet;
  auto& window = linux_pet.window;

  // A cat walking ten steps right along the bottom of the 1280 × 800 screen.
  std::vector<roam::place::Screen> list = linux_pet.screens();
  ASSERT_EQ(list.size(), 1u);
  settings::PetRoamSettings cat;
  cat.character = "cat0";
  std::optional<roam::place::Layout> layout = roam::place::layout(list, {}, cat.character, 3);
  ASSERT_TRUE(layout && !layout->no_room);
  roam::brain::View view;
  view.shown = true;
  view.pose = roam::brain::Pose::Walk;
  view.walk = roam::place::Walk{utils::real_clock().now(), 2, 1, 10, roam::place::Edge::Bottom};
  view.leg = roam::place::Leg{0, 2, 10, roam::place::Edge::Bottom, false};
  std::optional<roam::place::Rect> no_drag;
  auto [frame, geometry] =
      roam::compose_frame({view, layout, cat, std::nullopt, true, false, no_drag});
  frame.emit = true;
  window->apply_frame(frame);

  const auto from = roam::place::cell_origin(*layout, 2);
  const auto to = roam::place::cell_origin(*layout, 12);
  const int side = static_cast<int>(layout->box);
  const int floor_y = 800 - static_cast<int>(from.y) - side;  // X's y of the box on the bottom wall
  const int hop = static_cast<int>(layout->cell);
  // Every place the panel is seen at on its way: on the bottom wall or one hop above it,
  // never back to the left.
  std::vector<XRectangle> seen;
  auto arrived = [&] {
    XRectangle at{};
    if (!gtk_widget_get_mapped(panel) || !test_support::managed(panel) ||
        !test_support::root_geometry(test_support::xid_of(panel), at)) {
      return false;
    }
    if (seen.empty() || seen.back().x != at.x || seen.back().y != at.y) seen.push_back(at);
    return at.x == static_cast<int>(to.x) && at.y == floor_y;
  };
  ASSERT_TRUE(pump_until(arrived)) << "the pet never reached " << to.x << "," << floor_y;
  for (const auto& at : seen) {
    EXPECT_TRUE(at.y == floor_y || at.y == floor_y - hop) << at.x << "," << at.y;
    EXPECT_GE(at.x, static_cast<int>(from.x));
    EXPECT_EQ(at.width, side);
  }
  EXPECT_GE(seen.size(), 3u) << "the window moved step by step";
  EXPECT_EQ(pet.walk_progress.take()->second, 10u);

  // Above the editor in the manager's stacking order, and the editor keeps the keyboard.
  auto stacked_above = [&] {
    auto stacking = test_support::root_windows("_NET_CLIENT_LIST_STACKING");
    auto editor_at = std::find(stacking.begin(), stacking.end(), test_support::xid_of(editor.window));
    auto panel_at = std::find(stacking.begin(), stacking.end(), test_support::xid_of(panel));
    return editor_at != stacking.end() && panel_at != stacking.end() && panel_at > editor_at;
  };
  EXPECT_TRUE(pump_until(stacked_above));
  EXPECT_TRUE(editor.focused());
  EXPECT_FALSE(test_support::window_within(test_support::focus_owner(), test_support::xid_of(panel)));

#ifdef MIRN_TEST_HOOKS
  // The summon waits for the page's animation frames: they come in the unfocused panel.
  auto frames = test_support::page_script(
      windows, overlay::LABEL,
      "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));");
  ASSERT_TRUE(frames.has_value()) << "no animation frame in the panel";
  EXPECT_EQ(*frames, "true");
#endif
}

}  // namespace
