// The result of a dictation in the capsule: the done card, the copy notice, the chip's
// hold and its click, as the page and the user observe them.
#include <gtest/gtest.h>

#include "capsule_fixture.hpp"

namespace {

using overlay_test::Capsule;
using Lines = std::vector<std::string>;

constexpr std::uint16_t KEY_A = 0;

// The lines of the timeline from `from_ms` on.
Lines from(const Capsule& c, long long from_ms) {
  Lines out;
  for (const auto& line : c.timeline()) {
    // std::stoll reads the leading digits and stops at the space, so a line starting "1000
    // overlay-fold" gives 1000. A line without a leading number would throw.
    if (std::stoll(line) >= from_ms) out.push_back(line);
  }
  return out;
}

TEST(CapsuleResult, DoneCardStepsByStyleMascotAndCopyability) {
  struct Row {
    const char* name;
    const char* settings;
    bool pet_widget;
    bool copyable;
    Lines after_done;  // from the done call at 1000 ms on
  };
  // The times count from the done call at 1000. A copyable text is held 4 s, to 5000, and the
  // window goes 300 ms later. In the live row the fold comes at 1000 + 900 = 1900 and the shrink
  // 500 ms after it, yet the hold still ends at 5000, as it runs from the done call and not from
  // the chip. The chip's left edge is 512 because 720, the middle of a 1440-point display, less
  // half of 416 is 512.
  const Row rows[] = {
      {"minimal, copyable: chip at once, held 4 s",
       R"({"overlay_style":"minimal"})",
       false,
       true,
       {"1000 panels.set_frame recording_overlay 512,15 416x65", "1000 overlay-copy [\"\",true] -> recording_overlay",
        "1000 overlay-done \"สวัสดี\" -> recording_overlay", "5000 hide-overlay null -> recording_overlay",
        "5300 panels.order_out recording_overlay "}},
      {"live, copyable: the card folds, then shrinks to the chip",
       R"({"overlay_style":"live"})",
       false,
       true,
       {"1000 overlay-copy [\"\",true] -> recording_overlay", "1000 overlay-done \"สวัสดี\" -> recording_overlay",
        "1900 overlay-fold null -> recording_overlay", "2400 panels.set_frame recording_overlay 512,15 416x65",
        "5000 hide-overlay null -> recording_overlay", "5300 panels.order_out recording_overlay "}},
      {"not copyable: the card for 900 ms",
       R"({"overlay_style":"minimal"})",
       false,
       false,
       {"1000 overlay-copy null -> recording_overlay", "1000 overlay-done \"สวัสดี\" -> recording_overlay",
        "1900 hide-overlay null -> recording_overlay", "2200 panels.order_out recording_overlay "}},
      {"classic mascot, not copyable: hidden at once",
       R"({"overlay_style":"minimal","overlay_mascot":"classic"})",
       false,
       false,
       {"1000 hide-overlay null -> recording_overlay", "1300 panels.order_out recording_overlay "}},
      {"classic mascot, copyable: the chip still shows",
       R"({"overlay_style":"minimal","overlay_mascot":"classic"})",
       false,
       true,
       {"1000 panels.set_frame recording_overlay 512,15 416x65", "1000 overlay-copy [\"\",true] -> recording_overlay",
        "1000 overlay-done \"สวัสดี\" -> recording_overlay", "5000 hide-overlay null -> recording_overlay",
        "5300 panels.order_out recording_overlay "}},
      {"style none, pet-widget dictation: no card",
       R"({"overlay_style":"none"})",
       true,
       true,
       {"1000 hide-overlay null -> recording_overlay", "1300 panels.order_out recording_overlay "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Capsule c(row.settings);
    // Has to be set before the show: with style none the capsule appears only for a pet-widget
    // session.
    c.state.PET_WIDGET_SESSION = row.pet_widget;
    // Found by searching the settings text, so a new row with the word "live" anywhere in its
    // settings would be shown as streaming.
    const bool live = std::string(row.settings).find("live") != std::string::npos;
    c.display->show(live ? "streaming" : "recording");
    c.advance_to(1000);
    c.display->show_done("สวัสดี", row.copyable);
    // Runs far past the last expected step, so a second hide or a late resize would turn up as an
    // extra line.
    c.advance_to(20000);
    EXPECT_EQ(from(c, 1000), row.after_done);
  }
}

TEST(CapsuleResult, ChipHoldEndsAtAKeyAndStaysWhileHovered) {
  struct Row {
    const char* name;
    bool can_copy;
    long long key_at;           // -1: no key
    long long pointer_on_at;    // -1: never on the capsule
    long long pointer_off_at;   // -1: stays
    long long hidden_at;
  };
  // The hold is checked every 100 ms, and the times ending in 50 fall between two checks: a key at
  // 1050 hides at 1100, a pointer leaving at 5050 hides at 5100. Hovering adds at most 6 s to the
  // 4 s hold, which gives 10000. The key at 7050 comes after the plain hold would have ended, so
  // it shows that a key still counts while hovering.
  const Row rows[] = {
      {"no key, pointer away: the hold's 4 s", true, -1, -1, -1, 4000},
      {"a key in the first 300 ms does not count", true, 150, -1, -1, 4000},
      {"a key during the hold hides at the next tick", true, 1050, -1, -1, 1100},
      {"a notice that cannot be copied is held 8 s", false, -1, -1, -1, 8000},
      {"hovered: at most 6 s past the hold", true, -1, 0, -1, 10000},
      {"hovered, then a key", true, 7050, 0, -1, 7100},
      {"hovered, then the pointer leaves", true, -1, 0, 5050, 5100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Capsule c;
    // Starts left of the capsule, whose x range is 434 to 1006. The point used for hovering,
    // 600,50, lies inside that range and inside its y range of 15 to 140.
    c.sim.screens.set_pointer(platform::Point{100, 450});
    c.display->show_copy_notice("วางไม่ได้ คัดลอกไว้ให้แล้ว", "ข้อความ", row.can_copy);
    for (long long t = 0; t <= 20000; t += 10) {
      // The clock moves first, so a key or pointer change at t comes after whatever was due at t
      // and is noticed at a later check.
      c.advance_to(t);
      // The copy capsule sits at 434,15 (y up) and is 572 × 125 points.
      if (t == row.pointer_on_at) c.sim.screens.set_pointer(platform::Point{600, 50});
      if (t == row.pointer_off_at) c.sim.screens.set_pointer(platform::Point{100, 450});
      if (t == row.key_at) {
        c.sim.event_hub.press_key(KEY_A);
        c.sim.event_hub.release_key(KEY_A);
      }
    }
    // Compares the whole list, so the capsule must hide exactly once in the 20 s.
    EXPECT_EQ(c.timeline("hide-overlay"),
              (Lines{std::to_string(row.hidden_at) + " hide-overlay null -> recording_overlay"}));
  }
}

TEST(CapsuleResult, CopyNoticeShowsAPreviewAndTheChipCopiesTheWholeText) {
  Capsule c;
  const std::string text = "abcdefghij abcdefghij abcdefghij abcdefghij";
  c.display->show_copy_notice("คัดลอกไว้ให้แล้ว", text, true);
  // The preview is cut after 10 + 1 + 10 + 1 + 8 = 30 characters. The page gets the notice and the
  // copy offer before the show, and the window has its frame before it is ordered in, so it does
  // not appear in an old place or with old text.
  EXPECT_EQ(c.timeline(), (Lines{
                              "0 overlay-notice \"คัดลอกไว้ให้แล้ว\" -> *",
                              "0 overlay-copy [\"abcdefghij abcdefghij abcdefgh…\",true] -> recording_overlay",
                              "0 panels.set_frame recording_overlay 434,15 572x125",
                              "0 panels.order_in recording_overlay ",
                              "0 show-overlay \"copy\" -> recording_overlay",
                          }));
  c.advance_to(500);
  EXPECT_TRUE(c.display->copy_capsule_text());
  // The clipboard holds the full 43 characters, not the preview that was sent to the page.
  EXPECT_EQ(c.sim.clipboard.text(), text);
  // A second click copies again but schedules no second hide.
  c.advance_to(1000);
  EXPECT_TRUE(c.display->copy_capsule_text());
  c.advance_to(3000);
  // The first click at 500 brings the hide forward to 1700, 1200 ms later. A hide scheduled by the
  // second click would have come at 2200, inside the 3000 ms run. The plain hold would end at
  // 4000, after this run.
  EXPECT_EQ(c.timeline("hide-overlay"), (Lines{"1700 hide-overlay null -> recording_overlay"}));
  EXPECT_EQ(c.timeline("order_out"), (Lines{"2000 panels.order_out recording_overlay "}));
  EXPECT_EQ(c.sim.recorder.details("clipboard.write_text").size(), 2u);
  // Once hidden there is nothing to copy.
  EXPECT_FALSE(c.display->copy_capsule_text());
}

TEST(CapsuleResult, AStaleOrRefusedTextIsNeverCopied) {
  {
    SCOPED_TRACE("a later notice that cannot be copied withdraws the earlier text");
    Capsule c;
    c.display->show_copy_notice("คัดลอกไว้ให้แล้ว", "first", true);
    c.advance_to(500);
    c.display->show_copy_notice("วางไม่ได้", "second", false);
    EXPECT_FALSE(c.display->copy_capsule_text());
    // A false result alone would not show that the clipboard was left alone; the empty record
    // does.
    EXPECT_TRUE(c.sim.recorder.details("clipboard.write_text").empty());
  }
  {
    SCOPED_TRACE("a done card that cannot be copied withdraws it too");
    Capsule c(R"({"overlay_style":"minimal"})");
    c.display->show_copy_notice("คัดลอกไว้ให้แล้ว", "first", true);
    c.display->show("recording");
    // The dictation's own text is refused, and the offer left from the earlier notice must go with
    // it, or a click would copy "first" under a card about "second".
    c.display->show_done("second", false);
    EXPECT_FALSE(c.display->copy_capsule_text());
  }
  {
    SCOPED_TRACE("the clipboard refuses: false, and the hold goes on");
    Capsule c;
    c.display->show_copy_notice("คัดลอกไว้ให้แล้ว", "first", true);
    c.sim.recorder.fail("clipboard.write_text", {"io", "refused"});
    c.advance_to(500);
    EXPECT_FALSE(c.display->copy_capsule_text());
    c.advance_to(6000);
    // 4000 is the ordinary end of the hold. Had the failed click counted as a copy, the hide would
    // have come 1200 ms after it, at 1700.
    EXPECT_EQ(c.timeline("hide-overlay"), (Lines{"4000 hide-overlay null -> recording_overlay"}));
  }
}

TEST(CapsuleResult, EndOfADictationWithoutACard) {
  Capsule c;
  c.display->show("recording");
  // With a text the tray goes idle first and the notice follows, which then hides after its own
  // 2500 ms.
  c.display->notice_or_hide(std::string("ไม่ได้ยินเสียง"));
  c.advance_to(3000);
  // Without a text it hides and then sets the tray idle. The capsule is already hidden by 3000,
  // but the page is still sent another hide.
  c.display->notice_or_hide(std::nullopt);
  c.advance_to(4000);
  // The "->" filter keeps the lines for events and the tray and drops the panel calls, whose
  // frames do not matter here.
  EXPECT_EQ(c.timeline("->"), (Lines{
                                  "0 show-overlay \"recording\" -> recording_overlay",
                                  "0 tray idle -> *",
                                  "0 overlay-notice \"ไม่ได้ยินเสียง\" -> *",
                                  "0 show-overlay \"notice\" -> recording_overlay",
                                  "2500 hide-overlay null -> recording_overlay",
                                  "3000 hide-overlay null -> recording_overlay",
                                  "3000 tray idle -> *",
                              }));
}

}  // namespace
