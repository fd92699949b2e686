// The capsule's display control as the capsule page and the user see it: which mode shows
// where and when, and when it hides again, on the fake clock.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "capsule_fixture.hpp"

namespace {

using overlay_test::Capsule;
using Lines = std::vector<std::string>;

TEST(CapsuleDisplay, DictationFollowsThePointerAcrossTwoDisplays) {
  Capsule c(R"({"overlay_style":"minimal"})");
  // The key goes down with the pointer on the main display.
  c.display->show("recording");
  c.display->emit_recording_ready();
  c.advance_to(1500);
  // The user moved to the second display before releasing the key.
  c.sim.screens.set_pointer(platform::Point{2400, 500});
  c.display->show("transcribing");
  c.advance_to(2000);
  c.display->show_done("hello world", true);
  c.advance_to(12000);
  EXPECT_EQ(c.timeline(), (Lines{
                              "0 panels.set_frame recording_overlay 553.5,15 333x91",
                              "0 panels.order_in recording_overlay ",
                              "0 show-overlay \"recording\" -> recording_overlay",
                              "0 recording-ready null -> recording_overlay",
                              "1500 panels.set_frame recording_overlay 2233.5,15 333x65",
                              "1500 panels.order_in recording_overlay ",
                              "1500 show-overlay \"transcribing\" -> recording_overlay",
                              // The chip keeps the capsule's centre and its bottom edge.
                              "2000 panels.set_frame recording_overlay 2192,15 416x65",
                              "2000 overlay-copy [\"\",true] -> recording_overlay",
                              "2000 overlay-done \"hello world\" -> recording_overlay",
                              // The pointer is not on the chip when the 4 s hold ends.
                              "6000 hide-overlay null -> recording_overlay",
                              "6300 panels.order_out recording_overlay ",
                          }));
  EXPECT_EQ(c.pet_redraws, 1);
}

TEST(CapsuleDisplay, TopPositionAndNoPointerBeforeTheSimulatorExists) {
  Capsule c(R"({"overlay_style":"live","overlay_position":"top"})");
  c.pointer_readable = false;
  c.sim.screens.set_pointer(platform::Point{2400, 500});
  c.display->show("streaming");
  // Centred on the main display, 46 points below its top edge: 900 − 46 − 182 = 672.
  EXPECT_EQ(c.timeline("set_frame"), (Lines{"0 panels.set_frame recording_overlay 460,672 520x182"}));
}

TEST(CapsuleDisplay, NoticesHideAfterTheirOwnTimeUnlessShownAgain) {
  struct Row {
    const char* name;
    long long second_show_at;  // -1: none
    const char* second_mode;
    Lines hides;
  };
  const Row rows[] = {
      {"a lone notice", -1, "", {"2500 hide-overlay null -> recording_overlay", "2800 panels.order_out recording_overlay "}},
      // The first notice's hide is skipped; the second one's own hide follows.
      {"two notices 1 s apart", 1000, "notice",
       {"3500 hide-overlay null -> recording_overlay", "3800 panels.order_out recording_overlay "}},
      // A show inside the first 100 ms is counted before the hide reads the number.
      {"a show within the first 100 ms", 50, "recording",
       {"2500 hide-overlay null -> recording_overlay", "2800 panels.order_out recording_overlay "}},
      // A show during the 300 ms settle keeps the window.
      {"a show while hiding", 2600, "recording", {"2500 hide-overlay null -> recording_overlay"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Capsule c;
    c.display->show_notice("ไม่มีเน็ต");
    if (row.second_show_at >= 0) {
      c.advance_to(row.second_show_at);
      if (std::string(row.second_mode) == "notice") {
        c.display->show_notice("ไม่มีเน็ต");
      } else {
        c.display->show(row.second_mode);
      }
    }
    c.advance_to(10000);
    Lines hides = c.timeline("hide-overlay");
    for (const auto& line : c.timeline("order_out")) hides.push_back(line);
    EXPECT_EQ(hides, row.hides);
    EXPECT_EQ(c.timeline("overlay-notice").front(), "0 overlay-notice \"ไม่มีเน็ต\" -> *");
  }
}

// A dictation refused at its start cancels (a hide) and shows its notice from its own
// thread while the main thread is still busy: the hide ends the capsule shown before, and
// the notice, shown late, hides on the time of its own showing.
TEST(CapsuleDisplay, ANoticeShownLateByABusyMainThreadHidesOnItsOwnTime) {
  const std::string notice = "ช่องรหัสผ่าน — มิรนไม่ทำงานที่นี่";
  Capsule c;
  c.display->show("recording");
  std::thread dictation([&] {
    // Runs what the main thread has been handed so far and waits until it is done.
    auto settle = [&] {
      std::promise<void> done;
      c.sim.loop.queue([&done] { done.set_value(); });
      done.get_future().wait();
    };
    auto advance_to = [&](long long ms) {
      while (c.sim.clock.now().count() < ms) {
        c.sim.clock.advance(std::chrono::milliseconds(10));
        c.clock.advance(std::chrono::milliseconds(10));
        settle();
      }
    };
    std::promise<void> release;
    c.sim.loop.queue([busy = release.get_future().share()] { busy.wait(); });
    c.display->hide_recording_overlay();
    c.display->show_notice(notice);
    // The main thread is still busy half a second later.
    while (c.sim.clock.now().count() < 500) {
      c.sim.clock.advance(std::chrono::milliseconds(10));
      c.clock.advance(std::chrono::milliseconds(10));
    }
    release.set_value();
    settle();
    advance_to(6000);
    c.sim.loop.request_exit(0);
  });
  EXPECT_EQ(c.sim.loop.run([](platform::RunEvent) {}), 0);
  dictation.join();
  EXPECT_EQ(c.timeline(), (Lines{
                              "0 panels.set_frame recording_overlay 553.5,15 333x91",
                              "0 panels.order_in recording_overlay ",
                              "0 show-overlay \"recording\" -> recording_overlay",
                              "500 hide-overlay null -> recording_overlay",
                              "500 overlay-notice \"" + notice + "\" -> *",
                              "500 panels.set_frame recording_overlay 434,15 572x65",
                              "500 panels.order_in recording_overlay ",
                              "500 show-overlay \"notice\" -> recording_overlay",
                              "3000 hide-overlay null -> recording_overlay",
                              "3300 panels.order_out recording_overlay ",
                          }));
}

TEST(CapsuleDisplay, StyleNoneShowsOnlyForThePetWidget) {
  Capsule c(R"({"overlay_style":"none"})");
  c.display->show("recording");
  c.display->emit_recording_ready();
  EXPECT_EQ(c.timeline(), Lines{});
  c.state.PET_WIDGET_SESSION = true;
  c.display->show("recording");
  c.display->emit_recording_ready();
  EXPECT_EQ(c.timeline("->"), (Lines{"0 show-overlay \"recording\" -> recording_overlay",
                                     "0 recording-ready null -> recording_overlay"}));
}

TEST(CapsuleDisplay, TheCapsuleTakesTheWindowBackFromThePetAndLeavesItToThePet) {
  Capsule c;
  // The pet has styled the window and shows itself in it.
  {
    std::lock_guard lock(c.display->stage().mutex);
    c.display->stage().flags.pet_styled = true;
    c.display->stage().flags.pet_visible = true;
  }
  c.display->show("streaming");
  EXPECT_EQ(c.timeline(), (Lines{
                              "0 pet stop_walk -> *",
                              "0 panels.set_level recording_overlay 25",
                              "0 panels.set_collection_behaviour recording_overlay 257",
                              "0 panels.set_ignores_mouse recording_overlay false",
                              "0 panels.set_input_region recording_overlay whole",
                              "0 panels.set_sharing_type recording_overlay 1",
                              "0 panels.set_frame recording_overlay 460,15 520x182",
                              "0 panels.order_in recording_overlay ",
                              "0 show-overlay \"streaming\" -> recording_overlay",
                          }));
  c.display->hide_recording_overlay();
  c.advance_to(400);
  EXPECT_EQ(c.pet_redraws, 1);

  // A hide while the pet has the window tells the page but leaves the window alone.
  {
    std::lock_guard lock(c.display->stage().mutex);
    c.display->stage().flags.pet_visible = true;
  }
  c.display->hide_recording_overlay();
  c.advance_to(800);
  EXPECT_EQ(c.timeline("hide-overlay").size(), 2u);
  EXPECT_EQ(c.timeline("order_out").size(), 1u);
  EXPECT_EQ(c.pet_redraws, 1);
}

TEST(CapsuleDisplay, WithoutTheWindowOnlyTheWindowlessEventsGoOut) {
  Capsule c("{}", false);
  c.display->show("recording");
  c.display->emit_recording_ready();
  c.display->set_offline(true);
  c.display->show_notice("ไม่มีเน็ต");
  c.display->hide_recording_overlay();
  c.advance_to(5000);
  EXPECT_EQ(c.timeline(), (Lines{"0 recording-ready null -> recording_overlay", "0 overlay-offline true -> *",
                                 "0 overlay-notice \"ไม่มีเน็ต\" -> *"}));
}

}  // namespace
