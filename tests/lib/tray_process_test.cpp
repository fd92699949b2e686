// The tray of the built program, read through the control socket: its icon and menu
// follow the language, the theme and a dictation's activity; the statistics and the
// permissions report answer the pages.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
using test_support::answer_to;

struct TrayRun {
  TrayRun() {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    child = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{MIRN_EXE},
        test_support::sim_app_env({.home = home, .runtime = runtime, .control = control}), dir.path() / "app.err");
    EXPECT_TRUE(child->wait_for_file(control, std::chrono::seconds(20))) << child->stderr_text();
    client = std::make_unique<test_support::LineClient>(control);
  }
  ~TrayRun() {
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait(), 0) << child->stderr_text();
  }

  json ask(json request) {
    request["id"] = ++id;
    return answer_to(*client, request, &seen);
  }
  json tray() { return ask({{"sim", "tray"}, {"op", "state"}})["resolve"]; }
  // "id|text" of each item, "-" for separators.
  std::vector<std::string> menu() {
    std::vector<std::string> out;
    const json state = tray();
    for (const auto& item : state["menu"]) {
      out.push_back(item.contains("separator") ? "-" : item["id"].get<std::string>() + "|" + item["text"].get<std::string>());
    }
    return out;
  }

  test_support::TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::path control = dir.path() / "control.sock";
  std::unique_ptr<test_support::ChildProcess> child;
  std::unique_ptr<test_support::LineClient> client;
  std::vector<json> seen;
  int id = 0;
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

TEST(TrayProcess, ClicksReachTheWindowAndTheCommandsAnswer) {
  TrayRun run;
  EXPECT_EQ(run.ask({{"subscribe", true}})["resolve"], nullptr);
  run.ask({{"sim", "tray"}, {"op", "click"}, {"args", {{"id", "history"}}}});
  // The event arrives among the lines before the next answer.
  run.ask({{"state", "windows"}});
  bool navigated = false;
  for (const auto& line : run.seen) navigated |= line.value("event", "") == "navigate" && line["payload"] == "history";
  EXPECT_TRUE(navigated);

  EXPECT_EQ(run.ask({{"invoke", "get_stats_line"}})["resolve"], nullptr);
  auto summary = run.ask({{"invoke", "get_dictation_summary"}})["resolve"];
  EXPECT_EQ(summary["dictations"], 0);
  EXPECT_EQ(summary["days"].size(), 180U);
  EXPECT_EQ(run.ask({{"invoke", "get_permissions"}})["resolve"],
            json::parse(R"({"mic":"granted","accessibility":true,"hotkey_ready":true})"));
  EXPECT_EQ(run.ask({{"invoke", "open_settings_pane"}, {"args", {{"pane", "keyboard"}}}})["reject"].get<std::string>().rfind(
                "invalid args `pane` for command `open_settings_pane`", 0),
            0U);

  run.seen.clear();
  EXPECT_EQ(run.ask({{"invoke", "reset_dictation_stats"}})["resolve"], nullptr);
  run.ask({{"state", "windows"}});
  bool changed = false;
  for (const auto& line : run.seen) changed |= line.value("event", "") == "stats-changed";
  EXPECT_TRUE(changed);

  EXPECT_EQ(run.ask({{"invoke", "change_show_tray_icon_setting"}, {"args", {{"enabled", false}}}})["resolve"], nullptr);
  run.ask({{"state", "windows"}});
  EXPECT_FALSE(run.tray()["visible"].get<bool>());
}

}  // namespace
