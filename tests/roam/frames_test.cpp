// Composing the pet's frame from the brain's view and the layout: the window around the
// box and the bubble, the walk a leg becomes, and the record the overlay page receives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "roam/frames.hpp"
#include "roam/place/layout.hpp"

namespace {

using roam::place::Edge;

// A callable fixture: a test changes its fields, then calls it with a view to get the frame and
// the geometry. A call can also change the fixture, because compose_frame writes the clamped box
// back into drag_origin.
struct Compose {
  // One 1440 × 900 display with a 25-point menu bar and no Dock.
  std::vector<roam::place::Screen> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 25}};
  // Initialised from screens, so it must stay declared below it: members are initialised in the
  // order of their declaration.
  std::optional<roam::place::Layout> layout = roam::place::layout(screens, {}, "cat0", 3);
  settings::PetRoamSettings settings = [] {
    settings::PetRoamSettings s;
    s.character = "cat0";
    return s;
  }();
  std::optional<roam::place::Rect> drag_origin;
  bool drag_open = false;

  std::pair<roam::PetFrame, roam::PetGeometry::Value> operator()(const roam::brain::View& v) {
    return roam::compose_frame({v, layout, settings, std::nullopt, true, drag_open, drag_origin});
  }
  // Reads through the layout, so it must not be called once a test has reset that.
  roam::place::Rect box(std::uint32_t pos) const { return roam::place::cell_origin(*layout, pos); }
  std::uint32_t across() const { return layout->across; }
  std::uint32_t up() const { return layout->up; }
};

// A shown pet at rest: no walk and no leg, which is what the still geometry in the tests depends
// on.
roam::brain::View standing(std::uint32_t pos, Edge edge, bool bubble) {
  roam::brain::View v;
  v.shown = true;
  v.pos = pos;
  v.edge = edge;
  v.bubble = bubble;
  return v;
}

TEST(PetFrameCompose, TheBubbleSitsByTheWallAndTheWindowHoldsBoxAndBubble) {
  Compose c;
  ASSERT_TRUE(c.layout && !c.layout->no_room);
  const double side = c.layout->box;
  // Positions run round the screen in one count: the bottom from left to right, the right wall
  // upwards, the top from right to left, the left wall downwards. So a − 2 is near the right end
  // of the bottom, and a + u + 2 is just past the top right corner.
  const std::uint32_t a = c.across(), u = c.up();
  struct Case {
    const char* name;
    std::uint32_t pos;
    Edge edge;
    double dx, dy, w, h;  // the window relative to the box
    roam::place::Corner corner;
  };
  // The y axis points up and x, y name the window's lower left corner. A bubble above the box
  // therefore only adds 40 to the height, while one below it, along the top, also moves the origin
  // down by 40. On the side walls the bubble fits within the box's height, so only the width
  // grows.
  const std::vector<Case> cases = {
      // Right of the screen's centre on the bottom: 600 − side wider to the left, 40 taller.
      {"bottom right", a - 2, Edge::Bottom, side - 600, 0, 600, side + 40, {true, false}},
      {"bottom left", 2, Edge::Bottom, 0, 0, 600, side + 40, {false, false}},
      {"top right", a + u + 2, Edge::Top, side - 600, -40, 600, side + 40, {true, true}},
      // On the right wall the window reaches 600 points left, the bubble centred on the box.
      {"right wall", a + 2, Edge::Right, -600, 0, 600 + side, side, {true, false}},
      {"left wall", 2 * a + u + 2, Edge::Left, 0, 0, side + 600, side, {false, false}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto box = c.box(k.pos);
    auto [frame, geometry] = c(standing(k.pos, k.edge, true));
    EXPECT_EQ(frame.x, box.x + k.dx);
    EXPECT_EQ(frame.y, box.y + k.dy);
    EXPECT_EQ(frame.w, k.w);
    EXPECT_EQ(frame.h, k.h);
    EXPECT_EQ(frame.render.corner, k.corner);
    ASSERT_TRUE(frame.render.bubble);
    EXPECT_EQ(frame.render.bubble->w, 600u);
    EXPECT_TRUE(geometry.still);
    // Without the bubble the window is the box; the corner stays.
    auto [bare, _] = c(standing(k.pos, k.edge, false));
    EXPECT_EQ((roam::place::Rect{bare.x, bare.y, bare.w, bare.h}), box);
    EXPECT_EQ(bare.render.corner, k.corner);
  }
}

TEST(PetFrameCompose, ALegBecomesAWalkOfTheBoxAlongItsWall) {
  Compose c;
  roam::brain::View v = standing(3, Edge::Bottom, false);
  v.pose = roam::brain::Pose::Walk;
  // The view and the walk say Bottom while the leg says Right, so the checks below show which of
  // them the frame follows: the leg.
  v.walk = roam::place::Walk{utils::Clock::Instant{} + std::chrono::seconds(100), 3, -1, 20, Edge::Bottom};
  v.leg = roam::place::Leg{2, 1, 6, Edge::Right, false};
  const double cell = c.layout->cell;
  auto [frame, geometry] = c(v);
  ASSERT_TRUE(frame.walk);
  // The leg starts at tick 2 of the walk and a tick lasts 167 ms, so it begins 2 × 167 = 334 ms
  // after the walk. Two steps back from position 3 also give position 1, the origin expected
  // below.
  EXPECT_EQ(frame.walk->start, v.walk->start + std::chrono::milliseconds(334));
  EXPECT_EQ(frame.walk->first_tick, 2u);
  EXPECT_EQ(frame.walk->steps, 6u);
  EXPECT_EQ(frame.walk->from_origin, c.box(1));
  EXPECT_EQ(frame.walk->step_delta, (roam::Offset{0, -cell})) << "clockwise on the right wall: down";
  // A hop leads away from the wall, which on the right wall means to the left, by one layout cell.
  EXPECT_EQ(frame.walk->hop_delta, (roam::Offset{-cell, 0}));
  EXPECT_EQ(frame.render.edge, Edge::Right);
  EXPECT_EQ(frame.render.hop, c.layout->cell);
  EXPECT_FALSE(geometry.still);

  v.calm = true;
  EXPECT_EQ(c(v).first.walk->hop_delta, roam::Offset{}) << "Reduce Motion: no hop";
  v.calm = false;
  // A turn keeps the box in its place, so the step is zero and the page is told to shuffle
  // instead.
  v.leg->turn = true;
  auto turn = c(v).first;
  EXPECT_EQ(turn.walk->step_delta, roam::Offset{});
  EXPECT_TRUE(turn.render.shuffle);
  c.settings.character = "real-orange";
  // The layout is computed for a character, so it has to be renewed with the setting; otherwise
  // the frame would combine the new character with the old one's box.
  c.layout = roam::place::layout(c.screens, {}, c.settings.character, 3);
  auto real = c(v).first;
  EXPECT_EQ(real.walk->hop_delta, roam::Offset{});
  EXPECT_EQ(real.render.hop, 0u);
}

TEST(PetFrameCompose, ADraggedBoxIsClampedBelowRoomForTheBubbleAndKeptThere) {
  Compose c;
  const double side = c.layout->box;
  // Far beyond the top right corner, so both axes are clamped. The 40 points kept free above the
  // box let the bubble open after the drop without moving the pet.
  c.drag_origin = roam::place::Rect{5000, 5000, side, side};
  c.drag_open = true;
  // The view asks for the left wall, a bubble and a heart; while the drag is open the frame shows
  // none of them and stands the pet on the Bottom edge.
  auto v = standing(0, Edge::Left, true);
  v.heart = true;
  auto open = c(v).first;
  EXPECT_EQ((roam::place::Rect{open.x, open.y, open.w, open.h}), (roam::place::Rect{1440 - side, 900 - side - 40, side, side}));
  // The clamped box is stored back, so the next frame starts from where the pet is seen and not
  // from 5000, 5000.
  EXPECT_EQ(*c.drag_origin, (roam::place::Rect{1440 - side, 900 - side - 40, side, side}));
  EXPECT_FALSE(open.render.bubble);
  EXPECT_FALSE(open.render.heart);
  EXPECT_EQ(open.render.edge, Edge::Bottom);
  EXPECT_EQ(open.render.corner, (roam::place::Corner{true, false}));

  c.drag_open = false;  // dropped: the bubble opens above, flush right
  auto dropped = c(v).first;
  // The box's x is 1440 − side and the bubble adds side − 600, which leaves 840 whatever the size
  // of the box.
  EXPECT_EQ(dropped.x, 1440 - 600);
  EXPECT_EQ(dropped.h, side + 40);
}

TEST(PetFrameCompose, WithoutRoomThePetIsInvisibleAtTheSmallestCell) {
  Compose c;
  // With no layout there is no box to place, yet composing must still give a valid frame:
  // invisible, with the cell at 2.
  c.layout.reset();
  auto [frame, geometry] = c(standing(0, Edge::Bottom, false));
  EXPECT_FALSE(frame.render.visible);
  EXPECT_EQ(frame.render.cell, 2u);
  EXPECT_EQ(frame.render.hop, 0u);
  EXPECT_FALSE(geometry.still);
}

TEST(PetRender, AuraGrowsWithTheGardenLevelUpToThree) {
  // The aura rises at levels 2, 4 and 8 and stays at 3 from there on; an unknown level counts as
  // none. Both sides of each threshold are listed.
  const std::vector<std::pair<std::optional<std::uint64_t>, int>> cases = {
      {std::nullopt, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {1'000'000, 3}};
  for (auto [level, aura] : cases) EXPECT_EQ(roam::aura_of(level), aura) << level.value_or(0);
}

TEST(PetRender, TheRecordTravelsWithItsKeysInOrder) {
  // The whole text is compared, so a key that is renamed, moved or added fails here. Fields not
  // set below appear with their defaults, among them the 600 × 40 bubble and the 167 ms step, and
  // the quotes in the character's name check the escaping.
  roam::PetRoamRender r;
  r.visible = true;
  r.pose = roam::brain::Pose::Cheer;
  r.seq = 7;
  r.flag = roam::brain::Flag::NeedsYou;
  r.cell = 3;
  r.hop = 3;
  r.size = 31;
  r.edge = Edge::Left;
  r.corner = {true, false};
  r.character = "real-\"x\"";
  r.style = "chibi";
  r.aura = 2;
  r.bubble = roam::PetBubble{};
  EXPECT_EQ(roam::to_json(r),
            R"({"visible":true,"pose":"cheer","seq":7,"flip":false,"flag":"needs_you","calm":false,"heart":false,)"
            R"("cell":3,"hop":3,"size":31,"edge":"left","corner":{"right":true,"top":false},"character":"real-\"x\"",)"
            R"("style":"chibi","aura":2,"bubble":{"w":600,"h":40},"shuffle":false,"step_ms":167})");
  // An absent flag or bubble is written as null; its key stays in the record.
  r.flag.reset();
  r.bubble.reset();
  const auto text = roam::to_json(r);
  EXPECT_NE(text.find(R"("flag":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("bubble":null)"), std::string::npos);
}

}  // namespace
