// The capsule's commands as the pages invoke them: the chip's copy and the two capsule
// settings, against a real settings file.
#include <gtest/gtest.h>

#include "capsule_fixture.hpp"
#include "logging/facility.hpp"
#include "overlay/install.hpp"
#include "support/page_invoke.hpp"

namespace {

using overlay_test::Capsule;
using Lines = std::vector<std::string>;

// The installed function captures `this`, so an object has to stay where it was built. The capsule
// is declared first because the commands are installed on top of its store and display.
struct Commands {
  Capsule c;
  test_support::PageDispatch pages;

  explicit Commands(const std::string& settings = "{}") : c(settings) {
    overlay::install_commands(pages.dispatcher, c.env.store, [this] { return c.display; });
  }

  std::string invoke(const std::string& name, const std::string& args, const std::string& as = "main") {
    return pages.answer_line(name, args, as);
  }
};

TEST(CapsuleCommands, SettingsAreStoredWithTheirFallbacks) {
  struct Row {
    std::string command, args, key, stored, warning;
    bool enabled;
  };
  // The rows share one store and run in order, so the position rows find the overlay enabled
  // because the third row left the style at minimal. An unknown word still resolves and stores the
  // fallback: "Live" fails on its capital letter and becomes minimal. Position "none" becomes
  // bottom without a warning, while "left" becomes bottom with one.
  const std::vector<Row> rows = {
      {"change_overlay_style_setting", R"({"style":"none"})", "overlay_style", "none", "", false},
      {"change_overlay_style_setting", R"({"style":"live"})", "overlay_style", "live", "", true},
      {"change_overlay_style_setting", R"({"style":"Live"})", "overlay_style", "minimal",
       "Invalid overlay style 'Live', defaulting to minimal", true},
      {"change_overlay_position_setting", R"({"position":"top"})", "overlay_position", "top", "", true},
      {"change_overlay_position_setting", R"({"position":"none"})", "overlay_position", "bottom", "", true},
      {"change_overlay_position_setting", R"({"position":"left"})", "overlay_position", "bottom",
       "Invalid overlay position 'left', defaulting to bottom", true},
  };
  Commands t;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " " + row.args);
    // A new sink for each row keeps an earlier row's warning from satisfying a later one.
    logging::CaptureSink logs;
    EXPECT_EQ(t.invoke(row.command, row.args), "resolve null");
    EXPECT_EQ(t.c.env.stored()[row.key], row.stored);
    EXPECT_EQ(t.c.state.OVERLAY_ENABLED.load(), row.enabled);
    auto records = logs.records();
    auto warning = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.message == row.warning; });
    if (row.warning.empty()) {
      EXPECT_EQ(warning, records.end());
    } else {
      ASSERT_NE(warning, records.end());
      EXPECT_EQ(warning->target, "mirn_app_lib::shortcut");
    }
  }
  // The fallback covers unknown strings only; a value of the wrong type is rejected.
  EXPECT_TRUE(t.invoke("change_overlay_style_setting", R"({"style":3})").starts_with("reject "));
  // Nothing was shown: nothing moved.
  EXPECT_EQ(t.c.timeline("set_frame"), Lines{});
}

TEST(CapsuleCommands, ChangingThePositionMovesAShownCapsuleAtOnce) {
  Commands t(R"({"overlay_style":"minimal"})");
  t.c.display->show("recording");
  // Moving the clock gives the second frame change its own time, 100, in the timeline.
  t.c.advance_to(100);
  // Only the height changes: x stays at (1440 − 333) / 2 = 553.5, which centres the capsule on the
  // main display.
  EXPECT_EQ(t.invoke("change_overlay_position_setting", R"({"position":"top"})"), "resolve null");
  // 900 − 46 − 91 = 763 points up from the bottom of the main display.
  EXPECT_EQ(t.c.timeline("set_frame"), (Lines{"0 panels.set_frame recording_overlay 553.5,15 333x91",
                                              "100 panels.set_frame recording_overlay 553.5,763 333x91"}));
  t.c.display->hide_recording_overlay();
  // Time passes so that the hide can run its course; the new position is then accepted, but the
  // count of frame changes stays at two.
  t.c.advance_to(500);
  EXPECT_EQ(t.invoke("change_overlay_position_setting", R"({"position":"bottom"})"), "resolve null");
  EXPECT_EQ(t.c.timeline("set_frame").size(), 2u);
}

TEST(CapsuleCommands, TheChipCopiesFromTheCapsulePage) {
  Commands t;
  // With no notice shown there is nothing to copy, and the command answers false instead of
  // rejecting.
  EXPECT_EQ(t.invoke("copy_capsule_text", "{}", "recording_overlay"), "resolve false");
  t.c.display->show_copy_notice("คัดลอกไว้ให้แล้ว", "ข้อความเต็ม", true);
  EXPECT_EQ(t.invoke("copy_capsule_text", "{}", "recording_overlay"), "resolve true");
  // The clipboard gets the full text, the second argument, and not the notice that the chip
  // displays.
  EXPECT_EQ(t.c.sim.clipboard.text(), "ข้อความเต็ม");
}

}  // namespace
