// Where the capsule goes: the display under the pointer, else the main display; centred,
// above the work area's bottom or below the display's top edge.
#include "overlay/geometry.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_screens.hpp"

namespace {

using platform::Monitor;
using platform::Point;
using platform::Size;
using platform::sim::SimScreens;
using settings::OverlayPosition;

TEST(CapsulePlacement, DisplayUnderThePointerElseTheMainOne) {
  // Main A: 1440 × 900 at the origin, 25-point menu bar and an 80-point dock at the
  // bottom of its work area; B: 1920 × 1080 to the right, bottoms aligned; C: above A.
  Monitor a = SimScreens::display({0, 0}, 1440, 900);
  a.work_area = {{0, 80}, {1440, 795}};
  const Monitor b = SimScreens::display({1440, 0}, 1920, 1080);
  const Monitor c = SimScreens::display({0, 900}, 1440, 900);
  const std::vector<Monitor> displays{a, b, c};
  struct Row {
    const char* name;
    std::optional<Point> pointer;  // windowing layer space: y down from A's top
    OverlayPosition position;
    Size size;
    std::optional<Point> expected;
  };
  const Row rows[] = {
      {"pointer on the main display, bottom", Point{10, 10}, OverlayPosition::Bottom, {333, 91}, Point{553.5, 714}},
      {"pointer on the main display, top", Point{10, 10}, OverlayPosition::Top, {333, 91}, Point{553.5, 46}},
      {"pointer on the second display, bottom", Point{2000, 500}, OverlayPosition::Bottom, {520, 182},
       Point{2140, 703}},
      {"pointer on the second display, top", Point{2000, 500}, OverlayPosition::Top, {520, 182}, Point{2140, -134}},
      {"pointer on the display above", Point{100, -10}, OverlayPosition::Bottom, {333, 65}, Point{553.5, -80}},
      {"right edge of A belongs to B", Point{1440, 10}, OverlayPosition::Top, {333, 65}, Point{2233.5, -134}},
      {"bottom edge of A belongs to none", Point{10, 900}, OverlayPosition::Top, {333, 65}, Point{553.5, 46}},
      {"pointer outside every display", Point{-5, 10}, OverlayPosition::Top, {333, 65}, Point{553.5, 46}},
      {"no pointer", std::nullopt, OverlayPosition::Top, {333, 65}, Point{553.5, 46}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(overlay::place(displays, a, row.pointer, row.size, row.position), row.expected);
  }
}

TEST(CapsulePlacement, NoMainDisplayMeansNoPlace) {
  const std::vector<Monitor> displays{SimScreens::display({0, 0}, 1440, 900)};
  EXPECT_EQ(overlay::place(displays, std::nullopt, Point{10, 10}, {333, 65}, OverlayPosition::Bottom), std::nullopt);
  EXPECT_EQ(overlay::place({}, std::nullopt, std::nullopt, {333, 65}, OverlayPosition::Top), std::nullopt);
}

TEST(CapsulePlacement, RetinaDisplayTopRecording) {
  // 2880 × 1800 pixels at scale 2 is 1440 × 900 points.
  const Monitor retina = SimScreens::display({0, 0}, 1440, 900, 2);
  EXPECT_EQ(overlay::place({retina}, retina, std::nullopt, overlay::size_for("recording"), OverlayPosition::Top),
            (Point{553.5, 46}));
}

TEST(CapsuleSizes, EachModeHasItsSizeAndUnknownModesTheSmallest) {
  const std::pair<const char*, Size> rows[] = {
      {"recording", {333, 91}}, {"streaming", {520, 182}}, {"notice", {572, 65}},   {"copy", {572, 125}},
      {"chip", {416, 65}},      {"transcribing", {333, 65}}, {"Recording", {333, 65}}, {"", {333, 65}},
  };
  for (const auto& [mode, size] : rows) EXPECT_EQ(overlay::size_for(mode), size) << mode;
}

}  // namespace
