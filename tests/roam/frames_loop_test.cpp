// The pet thread's frames: posted to the main thread only when they change (or a redraw
// asks), never while a dictation runs; and a screen without a compositing manager keeps
// the pet in.
#include <gtest/gtest.h>

#include "roam/pet_rig.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = roam::RoamMsg::Kind;
using roam_test::PetRig;

// A frame reaches rig.frames by one of two ways: something changed, or a redraw asked. The test
// takes the two apart by counting frames around each message.
TEST(PetFrames, AVisibleFrameIsPostedOnceAndARedrawRepeatsIt) {
  PetRig rig;
  rig.start();
  // One second short of the 60 s start hold, so a frame found here would have been sent for a pet
  // that is still in.
  rig.after(59s);
  EXPECT_TRUE(rig.frames.empty()) << "held in: an invisible pet sends nothing";
  rig.bring_out();
  ASSERT_FALSE(rig.frames.empty());
  const roam::PetFrame first = rig.frames.back();
  EXPECT_TRUE(first.render.visible);
  EXPECT_TRUE(first.emit);
  EXPECT_EQ(first.render.step_ms, 167u);

  const auto posted = rig.frames.size();
  rig.send(Kind::Redraw);
  ASSERT_EQ(rig.frames.size(), posted + 1);
  EXPECT_TRUE(rig.frames.back().emit) << "a redraw sends the record again";
  // A wake runs a pass too, but with nothing changed it must not add a frame as the redraw did.
  rig.send(Kind::Wake);
  EXPECT_EQ(rig.frames.size(), posted + 1) << "nothing changed";
}

TEST(PetFrames, NothingIsDrawnDuringARecordingAndTheWalkReachedIsTakenAtItsStart) {
  PetRig rig;
  rig.start();
  rig.bring_out();
  const auto tag = rig.clock.now();
  // take() hands a written value out once, so finding nothing after the recording starts means a
  // pass has already consumed the 4.
  rig.pet.walk_progress.write(tag, 4);
  rig.recording(true);
  const auto posted = rig.frames.size();
  EXPECT_FALSE(rig.pet.walk_progress.take()) << "the pet thread took it";
  rig.send(Kind::Redraw);
  EXPECT_EQ(rig.frames.size(), posted);
  rig.recording(false);
  // The quiet window is 2500 ms long, and no message is sent here: the pass due at its end has to
  // draw by itself.
  rig.after(2500ms);
  EXPECT_GT(rig.frames.size(), posted) << "the first pass after the quiet window redraws";
}

TEST(PetFrames, WithoutACompositingManagerThePetIsOffAsUnsupportedUntilOneStarts) {
  PetRig rig;
  rig.sim.pet.compositing.set_composited(false);
  rig.start();
  rig.bring_out();
  EXPECT_EQ(rig.status().off, roam::brain::Off::Unsupported);
  EXPECT_FALSE(rig.status().roaming);
  EXPECT_TRUE(rig.frames.empty());

  rig.sim.pet.compositing.set_composited(true);
  // No message is sent by hand; the change of the compositing state has to reach the loop while
  // the rig settles.
  rig.settle();
  EXPECT_EQ(rig.status().off, std::nullopt);
  EXPECT_TRUE(rig.status().roaming);
}

}  // namespace
