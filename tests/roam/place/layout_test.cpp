// The usable rectangle, the pet's box and its perimeter on typical displays and Docks.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "roam/place/layout.hpp"

namespace {

using roam::place::DockPrefs;
using roam::place::DockSide;
using roam::place::Rect;
using roam::place::Screen;

// With the work area equal to the frame and no top inset, the expected figures follow from the
// screen's size alone.
Screen plain(double x, double y, double w, double h) { return Screen{{x, y, w, h}, {x, y, w, h}, 0}; }

// Rows fill this by position, so reordering fields would shift their values.
struct LayoutCase {
  std::string name;
  std::vector<Screen> screens;
  DockPrefs dock;
  std::string character;
  std::uint8_t size = 0;
  // Expected; across and up are 0 when there is no room.
  double origin_x = 0;
  double origin_y = 0;
  std::uint32_t cell = 0;
  double box = 0;
  std::uint32_t across = 0;
  std::uint32_t up = 0;
};

// The side keeps its default, which the rows treat as the bottom. largesize is set even without
// magnification, so the 64-point row also shows that it is ignored then; with magnification the
// strip is 128 + 16 = 144.
DockPrefs autohide_bottom(bool magnify) {
  DockPrefs d;
  d.autohide = true;
  d.magnification = magnify;
  d.largesize = 128;
  return d;
}

DockPrefs left_dock() {
  DockPrefs d;
  d.side = roam::place::dock_side("left");
  return d;
}

TEST(Layout, FiguresOnTypicalDisplays) {
  const Screen menu_bar_only{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 0};
  // The work area starts 70 above the frame's bottom, which marks this display as the Dock's and
  // makes layout choose it over the first in the list.
  const Screen dock_below{{1440, 0, 1920, 1080}, {1440, 70, 1920, 985}, 0};
  // The inset leaves 982 - 38 = 944, lower than the work area's top at 950, so up is (944 - 51) /
  // 3 = 297, rounded down; 950 would give 299.
  const Screen notch{{0, 0, 1512, 982}, {0, 0, 1512, 950}, 38};
  // across and up count whole steps of one cell that the box can move: on 1440 x 900 with cell 3
  // and box 51, (1440 - 51) / 3 = 463 and (900 - 51) / 3 = 283.
  const std::vector<LayoutCase> cases{
      {"pixel buddy on 1440 x 900", {plain(0, 0, 1440, 900)}, {}, "", 0, 0, 0, 3, 51, 463, 283},
      {"cartoon at scale 3", {plain(0, 0, 1440, 900)}, {}, "cat2", 0, 0, 0, 2, 62, 689, 419},
      {"cartoon at scale 5", {plain(0, 0, 2560, 1440)}, {}, "cat0", 0, 0, 0, 3, 93, 822, 449},
      {"breed at size 4 on 1024 x 640", {plain(0, 0, 1024, 640)}, {}, "real-husky", 4, 0, 0, 8, 248, 97, 49},
      {"breed size above 4 counts as 4", {plain(0, 0, 1024, 640)}, {}, "real-husky", 9, 0, 0, 8, 248, 97, 49},
      {"seven steps of height: no room", {plain(0, 0, 1440, 74)}, {}, "", 0, 0, 0, 3, 51, 0, 0},
      {"eight steps of height: room", {plain(0, 0, 1440, 75)}, {}, "", 0, 0, 0, 3, 51, 463, 8},
      {"no screens: no room", {}, {}, "", 0, 0, 0, 0, 0, 0, 0},
      {"auto-hidden Dock keeps 64 points", {plain(0, 0, 1440, 900)}, autohide_bottom(false), "", 0, 0, 64, 3, 51, 463,
       261},
      {"magnified auto-hidden Dock keeps 144 points", {plain(0, 0, 1440, 900)}, autohide_bottom(true), "", 0, 0, 144, 3,
       51, 463, 235},
      {"Dock on the left", {Screen{{0, 0, 1440, 900}, {80, 0, 1360, 875}, 0}}, left_dock(), "", 0, 80, 0, 3, 51, 436,
       274},
      {"Dock on a secondary display", {menu_bar_only, dock_below}, {}, "", 0, 1440, 70, 4, 68, 463, 229},
      {"menu bar only: the primary display", {plain(1440, 0, 1920, 1080), menu_bar_only}, {}, "", 0, 0, 0, 3, 51, 463, 274},
      {"notch lowers the top", {notch}, {}, "", 0, 0, 0, 3, 51, 487, 297},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    roam::place::Layout l = roam::place::layout(c.screens, c.dock, c.character, c.size);
    bool room = c.across != 0;
    EXPECT_EQ(l.no_room.has_value(), !room);
    // Cell and box in a no-room row are not compared.
    if (!room) continue;
    EXPECT_EQ(l.origin_x, c.origin_x);
    EXPECT_EQ(l.origin_y, c.origin_y);
    EXPECT_EQ(l.cell, c.cell);
    EXPECT_EQ(l.box, c.box);
    EXPECT_EQ(l.across, c.across);
    EXPECT_EQ(l.up, c.up);
  }
}

// Ordered comparisons with NaN are false, so a simple "too small" test would miss it. At 1e300 the
// step count exceeds 32 bits, and converting such a double is undefined behaviour.
TEST(Layout, DamagedScreenRecordMeansNoRoom) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Screen> screens{Screen{{0, 0, nan, 900}, {0, 0, nan, 900}, 0}};
  EXPECT_TRUE(roam::place::layout(screens, {}, "", 0).no_room.has_value());
  std::vector<Screen> huge{plain(0, 0, 1e300, 1e300)};
  EXPECT_TRUE(roam::place::layout(huge, {}, "", 0).no_room.has_value());
}

// Matching is case-sensitive, and an unknown or absent word falls back to the bottom.
TEST(Layout, OrientationWords) {
  EXPECT_EQ(roam::place::dock_side("left"), DockSide::Left);
  EXPECT_EQ(roam::place::dock_side("right"), DockSide::Right);
  EXPECT_EQ(roam::place::dock_side("bottom"), DockSide::Bottom);
  EXPECT_EQ(roam::place::dock_side("Left"), DockSide::Bottom);
  EXPECT_EQ(roam::place::dock_side(std::nullopt), DockSide::Bottom);
}

// Cells run anticlockwise from the bottom left, with y growing upwards. Here a is 463 and u is
// 283, so the loop has 2 * (463 + 283) = 1492 cells.
TEST(Layout, CellOriginFollowsTheWalls) {
  std::vector<Screen> screens{plain(100, 50, 1440, 900)};
  roam::place::Layout l = roam::place::layout(screens, {}, "", 0);
  ASSERT_FALSE(l.no_room);
  std::uint32_t a = l.across;
  std::uint32_t u = l.up;
  EXPECT_EQ(roam::place::cell_origin(l, 0), (Rect{100, 50, 51, 51}));
  EXPECT_EQ(roam::place::cell_origin(l, 10), (Rect{130, 50, 51, 51}));
  // Two steps past the bottom right corner: y is 50 + 2 * 3 = 56.
  EXPECT_EQ(roam::place::cell_origin(l, a + 2), (Rect{100 + 3.0 * a, 56, 51, 51}));
  EXPECT_EQ(roam::place::cell_origin(l, a + u), (Rect{100 + 3.0 * a, 50 + 3.0 * u, 51, 51}));
  EXPECT_EQ(roam::place::cell_origin(l, 2 * a + u), (Rect{100, 50 + 3.0 * u, 51, 51}));
  // The last cell lies one step above cell 0, so the loop closes without repeating a corner.
  EXPECT_EQ(roam::place::cell_origin(l, 2 * a + 2 * u - 1), (Rect{100, 53, 51, 51}));
}

}  // namespace
