// The pet's frames applied to the capsule's simulated panel on a fake clock: what the
// window system is asked to do, in order, and what the overlay page receives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/pet_panel_rig.hpp"

namespace {

using namespace std::chrono_literals;

// The page's events go to the panel's call log, in order with the window's calls.
struct Panel : test_support::PetPanelRig {
  Panel()
      : PetPanelRig([this](const std::string& name, const std::string& payload) {
          (void)sim.recorder.record("event", name + " " + payload);
        }) {}

  void advance(std::chrono::milliseconds by) {
    sim.clock.advance(by);
    clock.advance(by);
  }

  // The panel's changes and the page's events since the last call, without the reads.
  std::vector<std::string> ops() {
    std::vector<std::string> out;
    auto calls = sim.recorder.calls();
    for (std::size_t i = seen; i < calls.size(); ++i) {
      const auto& c = calls[i];
      if (c.op == "panels.frame" || c.op == "panels.is_visible" || c.op == "panels.make_panel") continue;
      if (c.op.starts_with("panels.")) out.push_back(c.op.substr(7) + " " + c.detail.substr(c.detail.find(' ') + 1));
      if (c.op == "event") out.push_back(c.detail.substr(0, c.detail.find(' ')));
    }
    seen = calls.size();
    return out;
  }
  std::vector<std::string> origins() {
    std::vector<std::string> out;
    for (const auto& op : ops()) {
      if (op.starts_with("set_origin")) out.push_back(op.substr(11));
    }
    return out;
  }
  std::size_t seen = 0;
};

roam::PetFrame standing(double x = 400, double y = 30, double side = 62) {
  roam::PetFrame f;
  f.render.visible = true;
  f.render.character = "cat0";
  f.render.size = 31;
  f.x = x;
  f.y = y;
  f.w = side;
  f.h = side;
  f.emit = true;
  return f;
}

TEST(PetPanel, TheFirstVisibleFrameClaimsThePanelOnceAndSharesAsTheSettingSays) {
  for (bool hidden_in_capture : {false, true}) {
    SCOPED_TRACE(hidden_in_capture);
    Panel p;
    ASSERT_TRUE(p.env.store.update([&](settings::AppSettings& s) { s.pet_roam.hide_in_capture = hidden_in_capture; }));
    const std::string sharing = hidden_in_capture ? "0" : "1";
    p.window->apply_frame(standing());
    EXPECT_EQ(p.ops(), (std::vector<std::string>{"set_level 19", "set_collection_behaviour 81",
                                                 "set_sharing_type " + sharing, "set_frame 400,30 62x62",
                                                 "set_origin 400,30", "set_ignores_mouse false", "pet-roam-render",
                                                 "order_in "}));
    EXPECT_TRUE(p.stage.flags.pet_styled);
    EXPECT_TRUE(p.stage.flags.pet_visible);

    // The next frame only moves the window: no claim, no resize, no order-in, no emit.
    auto moved = standing(420);
    moved.emit = false;
    p.window->apply_frame(moved);
    EXPECT_EQ(p.ops(), (std::vector<std::string>{"set_sharing_type " + sharing, "set_origin 420,30",
                                                 "set_ignores_mouse false"}));
  }
}

TEST(PetPanel, AGrowingWindowSendsTheRecordBeforeItChanges) {
  Panel p;
  p.window->apply_frame(standing());
  p.ops();
  auto wide = standing(400, 30, 62);
  wide.w = 600;
  wide.h = 102;
  p.window->apply_frame(wide);
  EXPECT_EQ(p.ops(), (std::vector<std::string>{"set_sharing_type 1", "pet-roam-render", "set_frame 400,30 600x102",
                                               "set_origin 400,30", "set_ignores_mouse false"}));
}

TEST(PetPanel, TakesClicksOnlyWhereThePageDrawsWhileThePetHasThePanel) {
  Panel p;
  const std::vector<platform::Rect> drawn{{{12, 30}, {40, 32}}, {{0, 0}, {600, 40}}};
  // Before the pet has claimed the panel the page's shape is not the panel's.
  roam::mac::shape_pet_panel(p.sim.panels, &p.stage, drawn);
  EXPECT_EQ(p.ops(), std::vector<std::string>{});

  p.window->apply_frame(standing());
  p.ops();
  roam::mac::shape_pet_panel(p.sim.panels, &p.stage, drawn);
  EXPECT_EQ(p.ops(), std::vector<std::string>{"set_input_region 12,30 40x32 0,0 600x40"});
  // The pet's own frames keep the shape.
  auto moved = standing(420);
  moved.emit = false;
  p.window->apply_frame(moved);
  EXPECT_EQ(p.sim.panels.state(overlay::LABEL)->input_region, drawn);

  // While the capsule shows, a late shape from the pet's page changes nothing.
  p.stage.flags.capsule_showing = true;
  p.ops();
  roam::mac::shape_pet_panel(p.sim.panels, &p.stage, {{{0, 0}, {1, 1}}});
  EXPECT_EQ(p.ops(), std::vector<std::string>{});
}

TEST(PetPanel, AFrameWhileTheCapsuleShowsChangesNothing) {
  Panel p;
  p.stage.flags.capsule_showing = true;
  p.window->apply_frame(standing());
  auto hidden = standing();
  hidden.render.visible = false;
  p.window->apply_frame(hidden);
  EXPECT_EQ(p.ops(), std::vector<std::string>{});
  EXPECT_FALSE(p.stage.flags.pet_styled);
  EXPECT_FALSE(p.stage.flags.pet_visible);
}

TEST(PetPanel, AHiddenFrameHidesOnlyAShownPetAndTellsThePageAfterwards) {
  Panel p;
  auto hidden = standing();
  hidden.render.visible = false;
  hidden.emit = false;
  p.window->apply_frame(hidden);
  EXPECT_EQ(p.ops(), std::vector<std::string>{}) << "never shown: not even an emit";

  p.window->apply_frame(standing());
  p.ops();
  p.window->apply_frame(hidden);
  EXPECT_EQ(p.ops(), (std::vector<std::string>{"order_out ", "pet-roam-render"}));
  EXPECT_TRUE(p.stage.flags.pet_styled);
  EXPECT_FALSE(p.stage.flags.pet_visible);
}

roam::PetFrame walking(utils::Clock::Instant start) {
  auto f = standing();
  f.render.pose = roam::brain::Pose::Walk;
  roam::PetWalk w;
  w.tag = start - 1002ms;  // the walk began six ticks before this leg
  w.start = start;
  w.first_tick = 6;
  w.from_origin = {100, 50, 62, 62};
  w.step_delta = {8, 0};
  w.hop_delta = {0, 8};
  w.steps = 6;
  f.walk = w;
  return f;
}

TEST(PetPanel, AWalkAppliedLateStartsAtTheStepItsTimeHasReachedAndHopsOnOddSteps) {
  Panel p;
  p.window->apply_frame(walking(p.clock.now() - 500ms));
  // 500 ms after the leg's start: step 2 (500 / 167), even, no hop.
  EXPECT_EQ(p.origins(), std::vector<std::string>{"116,50"});
  EXPECT_EQ(p.pet.walk_progress.take(), std::pair(p.clock.now() - 1502ms, 8u));
  EXPECT_EQ(p.timers.running(), 1u);

  p.advance(167ms);  // 667 ms: step 3 carries the hop
  EXPECT_EQ(p.origins(), std::vector<std::string>{"124,58"});
  p.advance(1000ms);  // steps 4, 5 and the last, 6, which never hops
  EXPECT_EQ(p.origins(), (std::vector<std::string>{"132,50", "140,58", "148,50"}));
  EXPECT_EQ(p.timers.running(), 0u) << "the leg is done";
  EXPECT_EQ(p.pet.walk_progress.take()->second, 12u);
}

TEST(PetPanel, AWalkStartingInTheFutureWaitsAtStepZeroAndATurnCountsItsFirstTick) {
  Panel p;
  auto f = walking(p.clock.now() + 300ms);
  f.walk->turn = true;
  f.walk->step_delta = {};
  p.window->apply_frame(f);
  EXPECT_EQ(p.origins(), std::vector<std::string>{"100,50"});
  EXPECT_EQ(p.pet.walk_progress.take()->second, 7u);
}

TEST(PetPanel, ARecordingStopsTheWalkWhereItIsAndTheCapsuleCanStopItToo) {
  Panel p;
  p.window->apply_frame(walking(p.clock.now()));
  p.advance(167ms);
  EXPECT_EQ(p.origins(), (std::vector<std::string>{"100,50", "108,58"}));
  p.pet.link.RECORDING = true;
  p.advance(167ms);
  EXPECT_EQ(p.origins(), std::vector<std::string>{});
  EXPECT_EQ(p.timers.running(), 0u);

  p.pet.link.RECORDING = false;
  p.window->apply_frame(walking(p.clock.now()));
  ASSERT_EQ(p.timers.running(), 1u);
  p.pet.walk_timer.stop();  // what the capsule's show does
  EXPECT_EQ(p.timers.running(), 0u);
}

TEST(PetPanel, NothingIsAppliedDuringARecordingOrItsQuietWindow) {
  Panel p;
  p.pet.link.raise_quiet(p.clock.now());
  p.window->apply_frame(standing());
  EXPECT_EQ(p.ops(), std::vector<std::string>{});
  p.advance(2500ms);
  p.window->apply_frame(standing());
  EXPECT_FALSE(p.ops().empty());
}

TEST(PetLook, OneLookPer700MsTowardsTheSideOfTheClick) {
  Panel p;
  p.pet.geometry.store({true, {400, 30, 62, 62}});
  p.window->install_mouse_monitor();
  p.window->install_mouse_monitor();
  EXPECT_EQ(p.sim.pet.mouse.watchers(), 1u) << "installed once";
  auto looks = [&] {
    std::vector<std::string> out;
    for (const auto& call : p.sim.recorder.calls()) {
      if (call.op == "event" && call.detail.starts_with("pet-roam-look ")) out.push_back(call.detail.substr(14));
    }
    return out;
  };
  auto press = [&](double x) { p.sim.pet.mouse.press({false, x}); };
  press(100);
  EXPECT_EQ(looks(), std::vector<std::string>{R"({"side":"left"})"});
  p.advance(300ms);
  press(900);
  EXPECT_EQ(looks().size(), 1u) << "a second click 300 ms later is no look";
  p.advance(400ms);
  press(431);  // the window's centre
  EXPECT_EQ(looks(), (std::vector<std::string>{R"({"side":"left"})", R"({"side":"right"})"}));

  // A pet that walks or sleeps does not look, nor does any during a recording.
  p.advance(700ms);
  p.pet.geometry.store({false, {400, 30, 62, 62}});
  press(100);
  p.pet.geometry.store({true, {400, 30, 62, 62}});
  p.pet.link.RECORDING = true;
  press(100);
  EXPECT_EQ(looks().size(), 2u);

  // A press on the pet itself, or on another of the app's windows, is not a click elsewhere.
  p.pet.link.RECORDING = false;
  p.sim.pet.mouse.press({.right = false, .x = 431, .own_window = true});
  EXPECT_EQ(looks().size(), 2u);
  press(100);
  EXPECT_EQ(looks().size(), 3u) << "the press on the pet used up no look";
}

}  // namespace
