// The tray of the built program, read through the control socket: its icon and menu
// follow the language, the theme and a dictation's activity; the statistics and the
// permissions report answer the pages.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/wait.hpp"

namespace {

using nlohmann::json;

struct TrayRun : test_support::SimAppProcess {
  using SimAppProcess::SimAppProcess;
  json ask(json request) { return session->ask(std::move(request)); }
  json tray() { return ask({{"sim", "tray"}, {"op", "state"}})["resolve"]; }
  // The text of the item with that id; empty when there is none.
  std::string text_of(const std::string& id) {
    const json state = tray();
    for (const auto& item : state["menu"]) {
      if (item.contains("id") && item["id"] == id) return item["text"].get<std::string>();
    }
    return {};
  }
  // "id|text" of each item, "-" for separators.
  std::vector<std::string> menu() {
    std::vector<std::string> out;
    const json state = tray();
    for (const auto& item : state["menu"]) {
      out.push_back(item.contains("separator") ? "-" : item["id"].get<std::string>() + "|" + item["text"].get<std::string>());
    }
    return out;
  }
};

TEST(TrayProcess, MenuFollowsTheLanguageAndTheIconTheTheme) {
  TrayRun run;
  // A first run speaks Thai; the main window's light theme takes the dark icon files.
  auto state = run.tray();
  EXPECT_EQ(state["icon"], "tray_idle_dark.png");
  EXPECT_TRUE(state["template"].get<bool>());
  EXPECT_EQ(state["tooltip"], "mirn v4.0.0");
  // A build-tree run has its update checks locked: no update item.
  EXPECT_EQ(run.menu(), (std::vector<std::string>{"account|● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด", "-",
                                                  "paste_last_transcript|วางข้อความล่าสุดอีกครั้ง",
                                                  "history|ประวัติ 7 วัน…", "-", "settings|ตั้งค่า…",
                                                  "help|ช่วยเหลือ (LINE OA)", "-", "version|mirn v4.0.0",
                                                  "quit|ออกจากมิรน"}));

  EXPECT_EQ(run.ask({{"invoke", "change_app_language_setting"}, {"args", {{"language", "en"}}}})["resolve"], nullptr);
  EXPECT_EQ(run.menu().front(), "account|● Ready · hold Right ⌥ to talk");
  EXPECT_EQ(run.menu().back(), "quit|Quit mirn");

  run.ask({{"sim", "windows"}, {"op", "appearance"}, {"args", {{"appearance", "dark"}}}});
  EXPECT_EQ(run.tray()["icon"], "tray_idle.png");
}

// The theme setting gives the main window its look at once, and the icon follows it
// without waiting for any other refresh.
TEST(TrayProcess, TheIconFollowsTheThemeSetting) {
  TrayRun run;
  run.ask({{"sim", "windows"}, {"op", "appearance"}, {"args", {{"appearance", "dark"}}}});
  struct Row {
    const char* theme;
    const char* icon;
  };
  // The dark system takes the light icon files; a light window the dark ones.
  const Row rows[] = {{"light", "tray_idle_dark.png"},
                      {"dark", "tray_idle.png"},
                      {"light", "tray_idle_dark.png"},
                      {"system", "tray_idle.png"}};
  for (const auto& row : rows) {
    EXPECT_EQ(run.ask({{"invoke", "change_theme_setting"}, {"args", {{"theme", row.theme}}}})["resolve"], nullptr);
    // The window takes its look on the main thread after the answer, and the icon's
    // refresh is queued there behind it: one more round trip lets both run.
    run.ask({{"state", "windows"}});
    EXPECT_EQ(run.tray()["icon"], row.icon) << "theme " << row.theme;
  }
}

// Signing out changes what the tray offers at once: it no longer says the Mac is ready.
TEST(TrayProcess, SigningOutShowsInTheTrayAtOnce) {
  test_support::standins::WebStandin web;
  TrayRun run({.origin = web.origin(), .ca_file = test_support::tls::TestPki::get().ca_file()});
  // The menu is rebuilt on the main thread after each change: look until it shows it.
  auto account_shows = [&](const std::string& text) {
    return test_support::wait_until([&] { return run.text_of("account") == text; }, {}, std::chrono::seconds(20),
                                    std::chrono::milliseconds(20));
  };
  ASSERT_TRUE(run.ask({{"invoke", "get_account"}})["resolve"]["online"].get<bool>());
  ASSERT_TRUE(account_shows("● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด")) << run.tray().dump();
  // The pet, switched off, has no news of its own for the tray when the account goes.
  ASSERT_TRUE(test_support::wait_until([&] { return !run.text_of("pet_off").empty(); }, {}, std::chrono::seconds(20),
                                       std::chrono::milliseconds(20)))
      << run.tray().dump();
  run.ask({{"sim", "tray"}, {"op", "click"}, {"args", {{"id", "pet_off"}}}});
  ASSERT_TRUE(test_support::wait_until([&] { return run.text_of("pet_off").empty(); }, {}, std::chrono::seconds(20),
                                       std::chrono::milliseconds(20)))
      << run.tray().dump();

  EXPECT_EQ(run.ask({{"invoke", "logout_device"}})["resolve"], nullptr);
  EXPECT_TRUE(account_shows("● ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชี")) << run.tray().dump();
}

TEST(TrayProcess, ClicksReachTheWindowAndTheCommandsAnswer) {
  TrayRun run;
  EXPECT_EQ(run.ask({{"subscribe", true}})["resolve"], nullptr);
  run.ask({{"sim", "tray"}, {"op", "click"}, {"args", {{"id", "history"}}}});
  // The event arrives among the lines before the next answer.
  run.ask({{"state", "windows"}});
  const auto navigations = run.session->events("navigate");
  EXPECT_NE(std::find(navigations.begin(), navigations.end(), json("history")), navigations.end());

  EXPECT_EQ(run.ask({{"invoke", "get_stats_line"}})["resolve"], nullptr);
  auto summary = run.ask({{"invoke", "get_dictation_summary"}})["resolve"];
  EXPECT_EQ(summary["dictations"], 0);
  EXPECT_EQ(summary["days"].size(), 180U);
  EXPECT_EQ(run.ask({{"invoke", "get_permissions"}})["resolve"],
            json::parse(R"({"mic":"granted","accessibility":true,"hotkey_ready":true})"));
  EXPECT_EQ(run.ask({{"invoke", "open_settings_pane"}, {"args", {{"pane", "keyboard"}}}})["reject"].get<std::string>().rfind(
                "invalid args `pane` for command `open_settings_pane`", 0),
            0U);

  const auto changes = run.session->events("stats-changed").size();
  EXPECT_EQ(run.ask({{"invoke", "reset_dictation_stats"}})["resolve"], nullptr);
  run.ask({{"state", "windows"}});
  EXPECT_GT(run.session->events("stats-changed").size(), changes);

  EXPECT_EQ(run.ask({{"invoke", "change_show_tray_icon_setting"}, {"args", {{"enabled", false}}}})["resolve"], nullptr);
  run.ask({{"state", "windows"}});
  EXPECT_FALSE(run.tray()["visible"].get<bool>());
}

}  // namespace
