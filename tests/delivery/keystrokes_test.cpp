// What each paste method and auto-submit key sends to the desktop, in order, and what a
// refused key event leaves behind.
#include "delivery/keystrokes.hpp"

#include <gtest/gtest.h>

#include "delivery_fixture.hpp"
#include "logging/facility.hpp"
#include "platform/key_synthesizer.hpp"

namespace {

using namespace delivery_test;
using platform::sim::SimKeyLog;
using platform::sim::SimLayout;
using settings::PasteMethod;

// Sends paste chords, auto-submit keys and typed text to a simulated desktop, then compares the
// recorded key log with the expected steps and checks what the focused field or application
// received. Paste chords go through this helper, which creates a key source, shares it with a
// lambda and runs send_paste_chord on the main thread; auto_submit and enter_text are called
// directly from the test. The table tests build a new Fixture for each row, so the key log, field
// text, layout and planned failure of one row cannot reach the next.
std::expected<void, std::string> chord(Fixture& f, PasteMethod method) {
  auto keys = f.desktop.keys.create();
  EXPECT_TRUE(keys.has_value());
  std::shared_ptr<platform::KeyEvents> k = std::move(*keys);
  return f.on_main(
      [&f, k, method] { return delivery::clipboard::send_paste_chord(*k, f.desktop.layout, f.clock, method); });
}

// The V key code is looked up in the active layout, so Dvorak clicks 47 where ANSI clicks 9. When
// the lookup fails, the chord is still sent with keycode 9 and a warning gives the cause.
TEST(PasteChord, EachMethodSendsItsKeysAndTheTargetPastes) {
  struct Row {
    std::string name;
    PasteMethod method;
    SimLayout layout;
    SimKeyLog keys;
    std::string warning;
  };
  const std::vector<Row> rows = {
      {"ctrl_v", PasteMethod::CtrlV, SimLayout::Ansi, {"press 55", "click 9", "release 55"}, ""},
      {"ctrl_v on Dvorak", PasteMethod::CtrlV, SimLayout::Dvorak, {"press 55", "click 47", "release 55"}, ""},
      {"ctrl_v without layout data", PasteMethod::CtrlV, SimLayout::NoData, {"press 55", "click 9", "release 55"},
       "Could not resolve Cmd+V for the active macOS layout (current macOS keyboard layout has no Unicode layout "
       "data); using ANSI V keycode 9"},
      {"ctrl_v with no v key", PasteMethod::CtrlV, SimLayout::NoV, {"press 55", "click 9", "release 55"},
       "Could not resolve Cmd+V for the active macOS layout (could not map Cmd+V in the current macOS keyboard "
       "layout); using ANSI V keycode 9"},
      {"shift_insert", PasteMethod::ShiftInsert, SimLayout::Ansi, {"press 56", "click 114", "release 56"}, ""},
      {"ctrl_shift_v", PasteMethod::CtrlShiftV, SimLayout::Ansi,
       {"press 55", "press 56", "click 9", "release 56", "release 55"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.focus_text();
    f.board.user_copy("pasted text");
    // Has to come before the chord, because sending it is what resolves V against the current
    // layout.
    f.desktop.set_layout(row.layout);
    logging::CaptureSink logs;
    ASSERT_TRUE(chord(f, row.method));
    EXPECT_EQ(f.desktop.key_log(), row.keys);
    // An empty warning means the row makes no claim about the log.
    if (!row.warning.empty()) {
      EXPECT_TRUE(logs.contains(row.warning));
    }
    // With NoData or NoV the fallback click is logged, but the simulated field takes no text from
    // it. For "ctrl_v with no v key", pastes is false and the method is not ShiftInsert, so the
    // field must stay empty. Shift+Insert does not use V and so does not depend on the layout.
    const bool pastes = row.layout != SimLayout::NoData && row.layout != SimLayout::NoV;
    EXPECT_EQ(f.field_value(), pastes || row.method == PasteMethod::ShiftInsert ? "pasted text" : "");
  }
}

TEST(PasteChord, MethodsWithoutAChordSendNothing) {
  const std::vector<std::pair<PasteMethod, std::string>> rows = {
      {PasteMethod::Direct, "Direct"}, {PasteMethod::None, "None"}, {PasteMethod::ExternalScript, "ExternalScript"}};
  for (const auto& [method, name] : rows) {
    Fixture f;
    auto sent = chord(f, method);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "Invalid paste method for clipboard paste: " + name);
    // The method is rejected before any key event goes out, so not even a modifier press is
    // logged.
    EXPECT_TRUE(f.desktop.key_log().empty());
  }
}

// failing_step counts key events from 1. In CtrlShiftV, step 1 presses 55, step 2 presses 56, step
// 3 clicks V and step 4 releases 56. The refused event is missing from the log, and the modifiers
// pressed before it are then released in reverse order: a refusal at step 3 gives press 55, press
// 56, release 56, release 55.
TEST(PasteChord, RefusedStepEndsTheChordButNeverLeavesAModifierDown) {
  struct Row {
    PasteMethod method;
    int failing_step;
    std::string error;
    SimKeyLog keys;
  };
  const std::vector<Row> rows = {
      {PasteMethod::CtrlV, 1, "Failed to press modifier key: the system refused the event", {}},
      {PasteMethod::CtrlV, 2, "Failed to click V key: the system refused the event", {"press 55", "release 55"}},
      {PasteMethod::CtrlShiftV, 2, "Failed to press Shift key: the system refused the event",
       {"press 55", "release 55"}},
      {PasteMethod::CtrlShiftV, 3, "Failed to click V key: the system refused the event",
       {"press 55", "press 56", "release 56", "release 55"}},
      {PasteMethod::CtrlShiftV, 4, "Failed to release Shift key: the system refused the event",
       {"press 55", "press 56", "click 9", "release 55"}},
      {PasteMethod::ShiftInsert, 2, "Failed to click Insert key: the system refused the event",
       {"press 56", "release 56"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    Fixture f;
    // Only the numbered step is refused. The releases that follow it succeed, which is why they
    // show up in the expected logs.
    f.desktop.fail_key_step(row.failing_step);
    auto sent = chord(f, row.method);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), row.error);
    EXPECT_EQ(f.desktop.key_log(), row.keys);
  }
}

TEST(AutoSubmit, EachKeyReachesTheFocusedApplication) {
  // The last column is what the application saw: the modifier has to be held around the whole
  // Return press and release for the desktop to report "control+return" rather than "return".
  const std::vector<std::tuple<settings::AutoSubmitKey, SimKeyLog, std::string>> rows = {
      {settings::AutoSubmitKey::Enter, {"press 36", "release 36"}, "return"},
      {settings::AutoSubmitKey::CtrlEnter, {"press 59", "press 36", "release 36", "release 59"}, "control+return"},
      {settings::AutoSubmitKey::CmdEnter, {"press 55", "press 36", "release 36", "release 55"}, "command+return"},
  };
  for (const auto& [key, keys, submit] : rows) {
    Fixture f;
    f.focus_text();
    auto k = f.desktop.keys.create();
    ASSERT_TRUE(k);
    ASSERT_TRUE(delivery::clipboard::auto_submit(**k, key));
    EXPECT_EQ(f.desktop.key_log(), keys);
    EXPECT_EQ(f.desktop.submits(), std::vector<std::string>{submit});
  }
}

// Text is split by character, not by byte: "ไทย!" is ten bytes in UTF-8 but gives four clicks.
TEST(DirectTyping, FallsBackToOneUnicodeClickPerCharacter) {
  Fixture f;
  f.focus_text();
  auto k = f.desktop.keys.create();
  ASSERT_TRUE(k);
  ASSERT_TRUE(delivery::input::enter_text(**k, "ไทย!"));
  EXPECT_EQ(f.desktop.key_log(), (SimKeyLog{"unicode ไ", "unicode ท", "unicode ย", "unicode !"}));
  EXPECT_EQ(f.field_value(), "ไทย!");
  // From here the fast text route is available. The field check below holds whichever route is
  // taken, and "?" is added after the earlier text.
  f.desktop.set_fast_text_available(true);
  ASSERT_TRUE(delivery::input::enter_text(**k, "?"));
  EXPECT_EQ(f.field_value(), "ไทย!?");
  // Empty text counts as success, not as an error.
  EXPECT_TRUE(delivery::input::enter_text(**k, ""));
}

}  // namespace
