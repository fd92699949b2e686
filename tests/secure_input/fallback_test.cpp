// Shadow bindings while secure entry is stuck: which bindings get a shadow through the
// framework's global shortcuts, under which text, and what the pages are told.
#include <gtest/gtest.h>

#include <functional>

#include "logging/facility.hpp"
#include "platform/event_tap.hpp"
#include "secure_input_fixture.hpp"

namespace {

using nlohmann::json;
using secure_input_test::Fixture;

// Works on a copy of the settings and writes it back whole, so the store sees the finished change
// and no state in between.
void change_settings(Fixture& f, const std::function<void(settings::AppSettings&)>& change) {
  auto s = f.settings.store.get_settings();
  change(s);
  f.settings.store.write_settings(s);
}

// The lookup creates the entry if it is missing, so the id is set as well to match the key it is
// stored under.
void set_binding(settings::AppSettings& s, const std::string& id, const std::string& text) {
  s.bindings[id].id = id;
  s.bindings[id].current_binding = text;
}

// Puts the service straight into the stuck state by setting both secure entry and the sustained
// flag, then reconciles once, without waiting for the monitor to notice.
void reconcile_stuck(Fixture& f) {
  f.secure.set_enabled(true);
  f.service.state().sustained.store(true);
  secure_input::reconcile_fallback(f.service);
}

// Needs at least one published status; taking the last of an empty list is undefined.
json last_status(const Fixture& f) { return f.statuses().back(); }

TEST(ShadowBindings, EachBindingIsShadowedAsItsKeysAllow) {
  // One binding and the list it should land in. Covered means the shadow is the same shortcut,
  // degraded that it was widened to either side, and uncovered that there is none although one was
  // needed. Bindings that still arrive under secure entry, or never get a shadow, appear in no
  // list. An empty log_line skips the log check, and a null tweak changes no further settings.
  struct Case {
    std::string name;
    std::string id;
    std::string text;
    std::function<void(settings::AppSettings&)> tweak;
    bool dictation_running;
    std::vector<std::string> covered, degraded, uncovered, registered;
    std::string log_line;
  } cases[] = {
      {"the dictation key alone is modifier-only", "transcribe", "option_right", nullptr, false, {}, {}, {}, {},
       "SecureInput fallback: 'transcribe' ('option_right') is modifier-only — immune, no shadow needed"},
      {"a sided modifier is widened", "transcribe", "option_right+space", nullptr, false, {}, {"transcribe"}, {},
       {"option+space"}, "SecureInput fallback: 'transcribe' registered via Carbon as 'option+space' (widened to either side)"},
      {"both sides already: the same shortcut", "open_notes", "ctrl+command+n",
       [](settings::AppSettings& s) { s.notes_hotkey_enabled = true; }, false, {"open_notes"}, {}, {},
       {"ctrl+command+n"}, "SecureInput fallback: 'open_notes' registered via Carbon as 'ctrl+command+n'"},
      {"fn cannot be expressed", "transcribe", "fn+f5", nullptr, false, {}, {}, {"transcribe"}, {},
       "SecureInput fallback: 'transcribe' ('fn+f5') cannot be expressed via Carbon"},
      {"a mouse button still arrives", "transcribe", "mouse4", nullptr, false, {}, {}, {}, {},
       "SecureInput fallback: 'transcribe' ('mouse4') is mouse-based — immune, no shadow needed"},
      {"an unreadable key", "transcribe", "option+banana", nullptr, false, {}, {}, {"transcribe"}, {},
       "SecureInput fallback: 'transcribe' has unparseable binding 'option+banana', skipping"},
      {"paste_last never gets one", "paste_last", "ctrl+command+v", nullptr, false, {}, {}, {}, {}, ""},
      {"command never gets one", "command", "ctrl+option+k",
       [](settings::AppSettings& s) { s.voice_command_enabled = true; }, false, {}, {}, {}, {}, ""},
      {"cancel outside a dictation", "cancel", "escape", nullptr, false, {}, {}, {}, {}, ""},
      {"cancel while a dictation runs", "cancel", "escape", nullptr, true, {"cancel"}, {}, {}, {"escape"},
       "SecureInput fallback: 'cancel' registered via Carbon as 'escape'"},
      {"a switched-off binding leaves no trace", "open_notes", "ctrl+command+n", nullptr, false, {}, {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each row, so no shadow, status or tray sync of the row before is
    // counted.
    Fixture f;
    change_settings(f, [&](settings::AppSettings& s) {
      set_binding(s, c.id, c.text);
      if (c.tweak) c.tweak(s);
    });
    f.service.state().cancel_active.store(c.dictation_running);
    logging::CaptureSink logs;
    reconcile_stuck(f);
    auto status = last_status(f);
    EXPECT_EQ(status["covered_bindings"], json(c.covered));
    EXPECT_EQ(status["degraded_bindings"], json(c.degraded));
    EXPECT_EQ(status["uncovered_bindings"], json(c.uncovered));
    // The fallback is active only if something was actually registered, so an uncovered binding
    // alone does not make it so.
    EXPECT_EQ(status["fallback_active"], !c.registered.empty());
    EXPECT_EQ(f.shadows->registered(), c.registered);
    if (!c.log_line.empty()) {
      EXPECT_EQ(logs.count(c.log_line), 1u) << c.log_line;
    }
    // Only a widened or missing shadow counts as user impact. For example option_right+space,
    // registered as option+space, gives true, while ctrl+command+n registered unchanged gives
    // false.
    bool impact = !c.degraded.empty() || !c.uncovered.empty();
    EXPECT_EQ(logs.count(std::string("(user impact: ") + (impact ? "true)" : "false)")), 1u);
    // One reconcile syncs the tray exactly once, even when no shadow was registered.
    EXPECT_EQ(f.tray_syncs.load(), 1);
  }
}

TEST(ShadowBindings, TheShadowsFollowTheSettingsAndGoWithTheOwnEngine) {
  Fixture f;
  change_settings(f, [](settings::AppSettings& s) {
    s.notes_hotkey_enabled = true;
    set_binding(s, "transcribe_2", "option_right+space");
  });
  // Gives two shadows to follow through the steps below: open_notes unchanged and transcribe_2
  // widened. The steps build on each other and must stay in this order.
  reconcile_stuck(f);
  EXPECT_EQ(f.shadows->registered(), (std::vector<std::string>{"ctrl+command+n", "option+space"}));
  EXPECT_EQ(last_status(f)["degraded_bindings"], json::array({"transcribe_2"}));
  // The shadow answers option with space whichever option key is held, as the usual
  // binding event of its id.
  constexpr std::uint16_t SPACE = 0x31;
  // The event carries only the general option flag, with no side, and the shadow still answers
  // although the binding names the right key.
  EXPECT_TRUE(f.shortcuts.key_changed(SPACE, true, platform::tap_flags::ALTERNATE));
  EXPECT_TRUE(f.shortcuts.key_changed(SPACE, false, platform::tap_flags::ALTERNATE));
  EXPECT_EQ(f.shadows->fired(), (std::vector<std::string>{"transcribe_2 option+space down", "transcribe_2 option+space up"}));

  {
    SCOPED_TRACE("nothing changed: nothing touched, still reported");
    logging::CaptureSink logs;
    secure_input::reconcile_fallback(f.service);
    // Still the two registrations from the first reconcile: an unchanged shadow is kept, not
    // removed and registered again. The status is published all the same, which makes two.
    EXPECT_EQ(f.recorder.details("shortcuts.register").size(), 2u);
    EXPECT_TRUE(f.recorder.details("shortcuts.unregister").empty());
    EXPECT_EQ(logs.count("SecureInput fallback: 'open_notes' still registered via Carbon as 'ctrl+command+n', left "
                         "untouched"),
              1u);
    EXPECT_EQ(f.statuses().size(), 2u);
    EXPECT_EQ(last_status(f)["covered_bindings"], json::array({"open_notes"}));
  }
  {
    SCOPED_TRACE("a changed key: the old shadow goes, the new one comes");
    // Only open_notes changes, so exactly one shadow is removed and the one for transcribe_2 is
    // kept.
    change_settings(f, [](settings::AppSettings& s) { set_binding(s, "open_notes", "ctrl+command+m"); });
    logging::CaptureSink logs;
    secure_input::reconcile_fallback(f.service);
    EXPECT_TRUE(logs.contains("SecureInput fallback reconciling: removing 1 Carbon shadow(s), keeping 1"));
    EXPECT_EQ(f.shadows->unregistered(), (std::vector<std::string>{"ctrl+command+n"}));
    EXPECT_TRUE(f.holds("ctrl+command+m"));
    EXPECT_TRUE(f.holds("option+space"));
  }
  {
    SCOPED_TRACE("the framework's backend selected: every shadow goes");
    // Shadows belong to the own engine only. Secure entry is still on here, but with the other
    // backend selected both are removed and the lists in the status become empty.
    change_settings(f, [](settings::AppSettings& s) {
      s.keyboard_implementation = settings::KeyboardImplementation::Framework;
    });
    secure_input::reconcile_fallback(f.service);
    EXPECT_FALSE(f.holds("ctrl+command+m"));
    EXPECT_FALSE(f.holds("option+space"));
    auto status = last_status(f);
    EXPECT_EQ(status["fallback_active"], false);
    EXPECT_EQ(status["covered_bindings"], json::array());
    EXPECT_EQ(status["degraded_bindings"], json::array());
  }
}

// Between the end of secure entry and the monitor's next sample the shadows are still
// registered while the own engine sees the keys again: one press fires its binding once.
TEST(ShadowBindings, OnceSecureEntryEndsAShadowLeavesThePressToTheOwnEngine) {
  Fixture f;
  change_settings(f, [](settings::AppSettings& s) { s.notes_hotkey_enabled = true; });
  reconcile_stuck(f);
  ASSERT_TRUE(f.holds("ctrl+command+n"));
  constexpr std::uint16_t N = 0x2D;
  constexpr std::uint64_t HELD = platform::tap_flags::CONTROL | platform::tap_flags::COMMAND;
  // Fires through the shadow, since secure entry is still on.
  f.shortcuts.key_changed(N, true, HELD);
  f.secure.set_enabled(false);  // the press that fired is followed by its release
  f.shortcuts.key_changed(N, false, HELD);
  // The second press comes while the shadow is still registered but secure entry is over. The
  // shadow stays silent, because the own engine sees this press too and the binding would
  // otherwise fire twice.
  f.shortcuts.key_changed(N, true, HELD);
  f.shortcuts.key_changed(N, false, HELD);
  // One down and one up: the release of the first press is delivered even though secure entry
  // ended in between, so the binding is not left held.
  EXPECT_EQ(f.shadows->fired(), (std::vector<std::string>{"open_notes ctrl+command+n down", "open_notes ctrl+command+n up"}));
}

TEST(ShadowBindings, TwoBindingsWideningAlikeLeaveTheSecondUncovered) {
  Fixture f;
  // Left and right option are different keys to the own engine, but both widen to option+space,
  // and that shortcut can be registered only once.
  change_settings(f, [](settings::AppSettings& s) {
    set_binding(s, "transcribe_2", "option_left+space");
    set_binding(s, "transcribe_3", "option_right+space");
  });
  logging::CaptureSink logs;
  reconcile_stuck(f);
  auto status = last_status(f);
  // The first binding gets the shadow and counts as degraded; the second finds the shortcut taken
  // and is reported as uncovered, not silently dropped.
  EXPECT_EQ(status["degraded_bindings"], json::array({"transcribe_2"}));
  EXPECT_EQ(status["uncovered_bindings"], json::array({"transcribe_3"}));
  // Only the start of the line is compared, as the reason for the failure follows the colon.
  EXPECT_TRUE(logs.contains("SecureInput fallback: could not cover 'transcribe_3' ('option+space'): "));
}

TEST(ShadowBindings, WaitForTheShortcutsToBeSetUp) {
  Fixture f;
  change_settings(f, [](settings::AppSettings& s) { s.notes_hotkey_enabled = true; });
  // Simulates a reconcile that comes before the shortcuts are ready: it must register nothing and
  // only log that it was put off.
  f.shadows->initialized = false;
  logging::CaptureSink logs;
  reconcile_stuck(f);
  EXPECT_TRUE(logs.contains("SecureInput fallback deferred until shortcuts are initialized"));
  EXPECT_TRUE(f.shadows->registered().empty());
  f.shadows->initialized = true;
  // Reconciling again after the setup registers the shadow that was put off, with no change to the
  // settings or the stuck state.
  secure_input::reconcile_fallback(f.service);
  EXPECT_TRUE(f.holds("ctrl+command+n"));
}

TEST(ShadowBindings, TheCancelShadowLivesFromDictationStartToCancelKeyRelease) {
  Fixture f;
  // Only the sustained flag is set here. set_cancel_active does the reconciling itself, so no
  // separate call is needed.
  f.service.state().sustained.store(true);
  secure_input::set_cancel_active(f.service, true);
  EXPECT_TRUE(f.holds("escape"));
  EXPECT_EQ(last_status(f)["covered_bindings"], json::array({"cancel"}));
  // Clearing the flag removes the shadow at once, which gives escape back to other apps.
  secure_input::set_cancel_active(f.service, false);
  EXPECT_FALSE(f.holds("escape"));
  EXPECT_EQ(last_status(f)["covered_bindings"], json::array());
  // Outside a stuck stretch nothing is reconciled.
  f.service.state().sustained.store(false);
  // With the stretch over the same call registers nothing, so escape is not claimed by a shadow
  // while the own engine receives it.
  secure_input::set_cancel_active(f.service, true);
  EXPECT_FALSE(f.holds("escape"));
}

}  // namespace
