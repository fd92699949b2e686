/*
 * Drives the tray menu of a simulated app and compares it, item by item, with expected text lines.
 * A test builds a TrayApp, arranges its settings, neighbours or pet flags, and then acts inside
 * the body it passes to run, where the TrayRuntime exists. Menus are read back from the simulated
 * tray, while clicks are judged by the calls and pet messages that the neighbours recorded.
 * Arrangement comes before run, because the menu and the click handlers read that state when they
 * work.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "support/page_invoke.hpp"
#include "tray_fixture.hpp"

namespace {

using tray_test::TrayApp;
using Lines = std::vector<std::string>;

// Appends the parts in the order given and adds nothing between them, so a part that needs a
// separator after it must carry its own "-" line.
Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each line is id|text, then the shortcut or "off" for an item that cannot be chosen; "-" is a
// separator. The comparison is exact, so the three full stops in "Settings..." and the single
// ellipsis character in the history item are not interchangeable.
const Lines EN_TAIL = {"paste_last_transcript|Paste Last Transcript Again|Ctrl+Cmd+V",
                       "history|History (7 days)…",
                       "-",
                       "settings|Settings...|Cmd+,",
                       "check_updates|Check for Updates...",
                       "help|Help (LINE OA)",
                       "-",
                       "version|mirn v4.0.0|off",
                       "quit|Quit mirn|Cmd+Q"};
// Same ids, order and shortcuts as the English tail. The version line is the same in both
// languages.
const Lines TH_TAIL = {"paste_last_transcript|วางข้อความล่าสุดอีกครั้ง|Ctrl+Cmd+V",
                       "history|ประวัติ 7 วัน…",
                       "-",
                       "settings|ตั้งค่า…|Cmd+,",
                       "check_updates|ตรวจหาอัปเดต…",
                       "help|ช่วยเหลือ (LINE OA)",
                       "-",
                       "version|mirn v4.0.0|off",
                       "quit|ออกจากมิรน|Cmd+Q"};
// The figure of 100 words comes from with_stats. Without stored statistics the stats line is
// absent and the account line stands alone, as in the case that transcribes with a warning.
const Lines EN_ACCOUNT = {"account|● Ready · hold Right ⌥ to talk",
                          "stats|Words dictated: 100 · typing saved: ~2 min|off", "-"};
const Lines TH_ACCOUNT = {"account|● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด",
                          "stats|พูดไปแล้ว 100 คำ · ประหยัดเวลาพิมพ์ ~2 นาที|off", "-"};

// One row of the table. The defaults let a row end after its menu when the tooltip is the bare
// version, which holds as long as no warning is showing.
struct MenuCase {
  const char* name;
  std::string language = "en";
  std::function<void(TrayApp&)> arrange;
  std::uint8_t activity = 0;
  Lines menu;
  std::string tooltip = "mirn v4.0.0";
  bool updates_locked = false;
};

// Stores dictation totals whose first value, 100, is the word count shown in the stats line. A
// case that expects EN_ACCOUNT or TH_ACCOUNT has to call this.
void with_stats(TrayApp& t) {
  t.settings.store.update_logged([](settings::AppSettings& s) { s.dictation_stats = {100, 1, 10'000}; });
}

// The expected menus also fix the order of the blocks: warnings or pet items first, then the
// account, then Cancel while an activity runs, then the tail.
TEST(TrayMenu, ShowsEachStateInThaiAndEnglish) {
  const MenuCase cases[] = {
      {"english default", "en", with_stats, 0, join({EN_ACCOUNT, EN_TAIL})},
      {"thai default", "th", with_stats, 0, join({TH_ACCOUNT, TH_TAIL})},
      {"signed out before any dictation", "en", [](TrayApp& t) { t.neighbours.logged_out = true; }, 0,
       join({{"account|● Signed out of this Mac — open Account", "-"}, EN_TAIL})},
      {"thai signed out", "th_TH", [](TrayApp& t) { t.neighbours.logged_out = true; }, 0,
       join({{"account|● ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชี", "-"}, TH_TAIL})},
      {"both warnings while recording", "en",
       [](TrayApp& t) {
         with_stats(t);
         // Both warnings are raised to pin their order. The menu puts accessibility above secure
         // input, while the tooltip names secure input first.
         t.neighbours.ax_trust = 2;
         t.neighbours.secure_input = true;
       },
       1,
       join({{"open_ax_settings|⚠ Can’t type into other apps yet — grant Accessibility", "-",
              "secure_input_warning|⚠ Shortcuts blocked by Secure Input", "-"},
             EN_ACCOUNT,
             {"cancel|Cancel", "-"},
             EN_TAIL}),
       "mirn v4.0.0 — ⚠ Shortcuts blocked by Secure Input — ⚠ Can’t type into other apps yet — grant Accessibility"},
      {"thai warning while transcribing", "th", [](TrayApp& t) { t.neighbours.ax_trust = 2; }, 2,
       join({{"open_ax_settings|⚠ ยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์", "-", "account|● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด", "-",
              "cancel|ยกเลิก", "-"},
             TH_TAIL}),
       "mirn v4.0.0 — ⚠ ยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์"},
      {"pet out", "th",
       [](TrayApp& t) {
         // With just the first flag set, the menu offers the ways to hide the pet.
         with_stats(t);
         (void)t.link.set_pet_tray_flags({true, false, false});
       },
       0,
       join({{"pet_hide_hour|ซ่อนน้อง 1 ชม.", "pet_hide_tomorrow|ซ่อนถึงพรุ่งนี้", "pet_off|ปิดน้อง",
              "pet_settings|ตั้งค่าน้อง…", "-"},
             TH_ACCOUNT,
             TH_TAIL})},
      {"pet hidden and held off this display", "en",
       [](TrayApp& t) {
         // With all three flags set, the two hide items give way to pet_show, and
         // pet_allow_display is added; pet_off and pet_settings stay.
         with_stats(t);
         (void)t.link.set_pet_tray_flags({true, true, true});
       },
       0,
       join({{"pet_show|Bring buddy back", "pet_off|Turn buddy off", "pet_allow_display|Let buddy stay on this display",
              "pet_settings|Buddy settings…", "-"},
             EN_ACCOUNT,
             EN_TAIL})},
  };
  for (const auto& c : cases) {
    // A new app for each case keeps settings, flags and recorded state from leaking into the next
    // one.
    TrayApp t;
    t.settings.store.update_logged([&](settings::AppSettings& s) { s.app_language = c.language; });
    // Called without a check, so each row must supply a function; an empty std::function would
    // throw std::bad_function_call.
    c.arrange(t);
    // Idle cases make this call too, because the menu is still empty when the body starts.
    t.run([&](tray::TrayRuntime& rt) { tray::set_state(rt, c.activity); });
    EXPECT_EQ(tray_test::menu_lines(t.sim.tray.state().menu), c.menu) << c.name;
    EXPECT_EQ(t.sim.tray.state().tooltip, c.tooltip) << c.name;
  }
}

// Locked and switched off look different: a lock removes the item, while the setting leaves it in
// place but marks it "off". A ready version replaces the text and is inserted after the "v".
TEST(TrayMenu, TheUpdateItemFollowsTheChecks) {
  struct Case {
    const char* name;
    bool locked;
    bool enabled;
    std::optional<std::string> ready;
    const char* language;
    std::optional<std::string> item;
  };
  const Case cases[] = {
      {"checks on", false, true, std::nullopt, "en", "check_updates|Check for Updates..."},
      {"checks switched off", false, false, std::nullopt, "en", "check_updates|Check for Updates...|off"},
      {"checks locked", true, true, std::nullopt, "en", std::nullopt},
      {"update ready", false, true, "4.1.0", "en", "check_updates|Update to v4.1.0 and restart…"},
      {"thai update ready", false, true, "4.1.0", "th", "check_updates|อัปเดตเป็น v4.1.0 แล้วเปิดใหม่…"},
  };
  for (const auto& c : cases) {
    // The lock is fixed when the app is built, unlike the setting, which is stored afterwards.
    TrayApp t(c.locked);
    t.settings.store.update_logged([&](settings::AppSettings& s) {
      s.update_checks_enabled = c.enabled;
      s.app_language = c.language;
    });
    t.run([&](tray::TrayRuntime& rt) {
      if (c.ready) tray::set_update_ready(rt, c.ready);
      // Rows without a ready version have no other call that would build the menu.
      tray::sync(rt);
    });
    // Stays empty when no line matches, which is how the locked row tells a missing item from one
    // with another text.
    std::optional<std::string> item;
    for (const auto& line : tray_test::menu_lines(t.sim.tray.state().menu)) {
      if (line.starts_with("check_updates")) item = line;
    }
    EXPECT_EQ(item, c.item) << c.name;
  }
}

// No language is stored at first, and the texts come out Thai. Storing "en-GB" and syncing again
// then gives English, so the region part does not matter.
TEST(TrayMenu, ALanguageChangeRebuildsTheTexts) {
  TrayApp t;
  std::vector<std::string> quit;
  t.run([&](tray::TrayRuntime& rt) {
    // Nothing has filled the menu yet, and back() on an empty vector is undefined, so the empty
    // menu is recorded as "".
    quit.push_back(t.sim.tray.state().menu.empty() ? "" : t.sim.tray.state().menu.back().text);
    tray::sync(rt);
    quit.push_back(t.sim.tray.state().menu.back().text);
    t.settings.store.update_logged([](settings::AppSettings& s) { s.app_language = "en-GB"; });
    tray::sync(rt);
    quit.push_back(t.sim.tray.state().menu.back().text);
  });
  EXPECT_EQ(quit, (std::vector<std::string>{"", "ออกจากมิรน", "Quit mirn"}));
}

// Clicks are sent by id without a sync first, so ids that the current menu would not show, such as
// the warnings, can be tested as well.
TEST(TrayClicks, EachItemDoesItsOneThing) {
  struct Case {
    const char* id;
    std::function<void(TrayApp&)> arrange;
    // The calls in the order they must happen; for check_updates the window is shown before the
    // event is emitted.
    std::vector<std::string> calls;
  };
  // The second check_updates row has checks switched off and expects no call at all. The handler
  // must therefore look at the setting itself and not count on the item being disabled.
  const Case cases[] = {
      {"account", nullptr, {"navigate account"}},
      {"history", nullptr, {"navigate history"}},
      {"settings", nullptr, {"show_main_window"}},
      {"secure_input_warning", nullptr, {"show_main_window"}},
      {"open_ax_settings", nullptr, {"open_accessibility_settings"}},
      {"check_updates", nullptr, {"show_main_window", "emit check-for-updates"}},
      {"check_updates", [](TrayApp& t) { t.settings.store.update_logged([](auto& s) { s.update_checks_enabled = false; }); },
       {}},
      {"paste_last_transcript", nullptr, {"paste_last"}},
      {"paste_last_transcript", [](TrayApp& t) { t.neighbours.paste_notice = "ยังไม่มีข้อความล่าสุด"; },
       {"paste_last", "notice ยังไม่มีข้อความล่าสุด"}},
      {"help", nullptr, {"open https://mirn.app/help"}},
      {"cancel", nullptr, {"cancel"}},
      {"pet_settings", nullptr, {"navigate buddy"}},
      {"version", nullptr, {}},
      {"stats", nullptr, {}},
      {"unknown", nullptr, {}},
  };
  for (const auto& c : cases) {
    TrayApp t;
    // Rows with nullptr hold an empty function, which must not be called.
    if (c.arrange) c.arrange(t);
    t.run([&](tray::TrayRuntime&) { t.sim.tray.click(c.id); });
    EXPECT_EQ(t.neighbours.calls, c.calls) << c.id;
    // None of these ids sends the pet a message; even pet_settings just navigates to a page.
    EXPECT_TRUE(t.neighbours.pet.empty()) << c.id;
  }
}

// The same item emits install-update in place of check-for-updates once a version is ready, and
// still shows the window first.
TEST(TrayClicks, CheckUpdatesInstallsAReadyUpdate) {
  TrayApp t;
  t.run([&](tray::TrayRuntime& rt) {
    tray::set_update_ready(rt, "4.1.0");
    t.sim.tray.click("check_updates");
  });
  EXPECT_EQ(t.neighbours.calls, (std::vector<std::string>{"show_main_window", "emit install-update"}));
}

// Runs the app directly instead of through TrayApp::run, because the exit status returned by the
// loop is what is being tested.
TEST(TrayClicks, QuitEndsTheAppWithStatusZero) {
  TrayApp t;
  t.sim.loop.queue([&] {
    // The runtime must be installed before the icon is created, and the icon must exist before it
    // can be clicked.
    t.runtime = tray::install(*t.app, t.deps());
    ASSERT_TRUE(tray::create_icon(*t.runtime));
    t.sim.tray.click("quit");
  });
  EXPECT_EQ(t.app->run(nullptr), 0);
}

// POSIX zone strings count hours west of Greenwich, so "ICT-7" means seven hours ahead of UTC. The
// variable belongs to the whole process and stays set after this test.
TEST(TrayClicks, PetItemsSendThePetItsMessages) {
  ::setenv("TZ", "ICT-7", 1);
  ::tzset();
  using Kind = roam::RoamMsg::Kind;
  struct Case {
    const char* id;
    Kind kind;
    // pet_show and pet_hide_tomorrow send the same kind and differ here: bringing the pet back
    // carries no time, hiding it carries the end time.
    std::optional<std::int64_t> until_ms;
    std::uint32_t minutes;
  };
  // 2026-12-16 10:00 in Bangkok; tomorrow 06:00 there is 2026-12-16 23:00 UTC.
  const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{3};
  // Worked out from the calendar and not with tray::next_six_am_ms, so an error in that function
  // cannot hide in the expected value.
  const std::int64_t tomorrow_six =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          (std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{23}).time_since_epoch())
          .count();
  const Case cases[] = {
      {"pet_off", Kind::TurnOff, std::nullopt, 0},
      {"pet_show", Kind::SnoozeUntil, std::nullopt, 0},
      {"pet_hide_hour", Kind::Snooze, std::nullopt, 60},
      {"pet_hide_tomorrow", Kind::SnoozeUntil, tomorrow_six, 0},
      {"pet_allow_display", Kind::AllowDisplay, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    TrayApp t;
    // The wall clock has to be set before the click, since the end time is computed from it.
    t.settings.clock.set_wall(now);
    t.run([&](tray::TrayRuntime&) { t.sim.tray.click(c.id); });
    // Stops the test when the count is wrong, because the checks below index the first message.
    ASSERT_EQ(t.neighbours.pet.size(), 1U) << c.id;
    EXPECT_EQ(t.neighbours.pet[0].kind, c.kind) << c.id;
    EXPECT_EQ(t.neighbours.pet[0].until_ms, c.until_ms) << c.id;
    EXPECT_EQ(t.neighbours.pet[0].minutes, c.minutes) << c.id;
    if (c.kind == Kind::Snooze) {
      EXPECT_EQ(t.neighbours.pet[0].origin, 2) << "the tray";
    }
  }
}

// Takes a UTC instant and finds the next local 06:00, strictly later than now. When that local
// time does not exist, the answer is twelve hours from now.
TEST(NextSixAm, TodayBeforeSixElseTomorrowAndHalfADayWhenSixIsSkipped) {
  using namespace std::chrono;
  // Sets the zone for the process and has the C library read it again; without tzset a changed TZ
  // might not be picked up by later conversions.
  auto at = [](const char* tz, sys_days day, seconds utc_time) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    return tray::next_six_am_ms(sys_days{day} + utc_time);
  };
  auto ms = [](sys_days day, seconds utc_time) { return duration_cast<milliseconds>((day + utc_time).time_since_epoch()).count(); };
  const sys_days d = sys_days{year{2026} / 12 / 16};
  // Bangkok is UTC+7: 05:59 local is 22:59 UTC the day before.
  EXPECT_EQ(at("ICT-7", d - days{1}, hours{22} + minutes{59}), ms(d - days{1}, hours{23}));
  // 23:00 UTC is exactly 06:00 in Bangkok, and the result is the next day's six, not the present
  // moment.
  EXPECT_EQ(at("ICT-7", d - days{1}, hours{23}), ms(d, hours{23}));
  EXPECT_EQ(at("ICT-7", d, hours{10}), ms(d, hours{23}));
  // A zone that jumps from 06:00 to 07:00 on the last Sunday of March 2026 (the 29th).
  const sys_days jump = sys_days{year{2026} / 3 / 29};
  // At 12:00 UTC on the 28th the next 06:00 would fall in the skipped hour of the 29th. The result
  // is 12:00 plus 43,200,000 ms, which is midnight UTC.
  EXPECT_EQ(at("XST0XDT,M3.5.0/6,M10.5.0/7", jump - days{1}, hours{12}),
            ms(jump - days{1}, hours{12}) + 12 * 3600 * 1000);
  // The repeated hour in autumn (07:00 falls back to 06:00, 25 October 2026): the first 06:00.
  const sys_days fold = sys_days{year{2026} / 10 / 25};
  // Before the change the zone is one hour ahead of UTC, so the first 06:00 is 05:00 UTC; the
  // second would be 06:00 UTC.
  EXPECT_EQ(at("XST0XDT,M3.5.0/6,M10.5.0/7", fold - days{1}, hours{12}), ms(fold, hours{5}));
}

// A request with the wrong type and one with the field missing must both be refused without
// touching the stored setting or the icon.
TEST(TrayCommands, ShowTrayIconSettingStoresAndShowsOrHides) {
  TrayApp t;
  std::vector<std::pair<bool, std::string>> answers;
  t.run([&](tray::TrayRuntime&) {
    for (const char* args : {R"({"enabled":false})", R"({"enabled":"yes"})", R"({})"}) {
      answers.push_back(test_support::page_invoke(
          [&t](bridge::Dispatcher& d) { tray::install_commands([&t] { return t.runtime; }, d); },
          "change_show_tray_icon_setting", args));
    }
  });
  ASSERT_EQ(answers.size(), 3U);
  // A successful command has no value to return, so its answer is the JSON text null.
  EXPECT_EQ(answers[0], std::make_pair(true, std::string("null")));
  EXPECT_FALSE(answers[1].first);
  EXPECT_FALSE(answers[2].first);
  EXPECT_FALSE(t.settings.store.get_settings().show_tray_icon);
  // Exactly one visibility call for three requests: the valid one.
  EXPECT_EQ(t.sim.recorder.details("tray.set_visible"), (std::vector<std::string>{"false"}));
}

}  // namespace
