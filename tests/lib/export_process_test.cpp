// The built program headless: the data export and start at login through the control
// socket, with the account record coming from the web service stand-in.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"

bool seed_history(const std::filesystem::path& app_data, const std::string& text);

namespace {

using nlohmann::json;

// The web service's stand-in comes first: the program reaches it from its start.
struct Web {
  Web() {
    web.set_me(R"({"now":"2026-12-16T04:00:00Z","email":null,"dictionary":[{"term":"Mirn","heard":["mean"]}],)"
               R"("min_version":"3.0.0","email_verified":false})");
  }
  test_support::standins::WebStandin web;
};

struct App : Web, test_support::SimAppProcess {
  explicit App(std::function<void(const std::filesystem::path& home)> before_start = {})
      : SimAppProcess({.origin = web.origin(),
                       .ca_file = test_support::tls::TestPki::get().ca_file(),
                       .before_start = std::move(before_start)}) {}

  json sim(const std::string& op, const json& args = json::object()) {
    auto answer = session->ask({{"sim", "save_dialog"}, {"op", op}, {"args", args}});
    if (answer.is_object()) answer.erase("id");
    return answer;
  }
};

TEST(Process, DataExportPreviewsAndSavesANewFileOnly) {
  App app;
  ASSERT_TRUE(app.session->connected());
  // Until the account record is cached there is no dictionary to export.
  EXPECT_EQ(app.invoke("preview_data_export", {{"includeHistory", false}}), json({{"reject", "dictionaryUnavailable"}}));
  ASSERT_TRUE(app.invoke("get_account").contains("resolve"));
  ASSERT_TRUE(app.invoke("notes_create", {{"text", "hello \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"}})
                  .contains("resolve"));

  auto preview = app.invoke("preview_data_export", {{"includeHistory", true}});
  ASSERT_TRUE(preview.contains("resolve")) << preview.dump();
  const auto& counts = preview["resolve"];
  EXPECT_EQ(counts["notes"], 1);
  EXPECT_EQ(counts["dictionary"], 1);
  EXPECT_EQ(counts["includeHistory"], true);
  EXPECT_EQ(counts["historyLimit"], 100);
  const auto print = counts["fingerprint"].get<std::string>();

  // The panel of a save without a scripted answer is dismissed: nothing written.
  EXPECT_EQ(app.invoke("save_data_export", {{"includeHistory", true}, {"expectedFingerprint", print}}),
            json({{"resolve", "cancelled"}}));
  const auto target = app.home / "Documents" / "mine.json";
  std::filesystem::create_directories(target.parent_path());
  EXPECT_EQ(app.sim("answer", {{"path", target.string()}}), json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("save_data_export", {{"includeHistory", true}, {"expectedFingerprint", print}}),
            json({{"resolve", "saved"}}));
  std::ifstream in(target, std::ios::binary);
  auto archive = json::parse(in);
  EXPECT_EQ(archive["format"], "mirn-local-archive");
  EXPECT_EQ(archive["data"]["notes"][0]["text"], "hello \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5");
  EXPECT_EQ(archive["data"]["dictionary"], json::parse(R"([{"term":"Mirn","heard":["mean"]}])"));
  EXPECT_EQ(archive["data"]["history"], json::array());

  // The same name again is refused and the first archive stays.
  const auto size = std::filesystem::file_size(target);
  app.sim("answer", {{"path", target.string()}});
  EXPECT_EQ(app.invoke("save_data_export", {{"includeHistory", true}, {"expectedFingerprint", print}}),
            json({{"reject", "exists"}}));
  EXPECT_EQ(std::filesystem::file_size(target), size);
  // Changed data refuses the old preview before any panel opens.
  app.invoke("notes_create", {{"text", "another"}});
  EXPECT_EQ(app.invoke("save_data_export", {{"includeHistory", true}, {"expectedFingerprint", print}}),
            json({{"reject", "changed"}}));

  auto panels = app.sim("requests")["resolve"];
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_TRUE(panels[0]["suggested_name"].get<std::string>().starts_with("mirn-archive-")) << panels.dump();
  EXPECT_EQ(panels[0]["filters"], json::parse(R"([{"name":"Mirn JSON","extensions":["json"]}])"));
  EXPECT_EQ(panels[0]["parent"], "main");
  EXPECT_EQ(std::vector<std::string>{"mine.json"},
            [&] {
              std::vector<std::string> names;
              for (const auto& e : std::filesystem::directory_iterator(target.parent_path())) {
                names.push_back(e.path().filename().string());
              }
              return names;
            }());
}

// The export carries history texts of up to 200,000 characters; an edit past that is
// refused, so that one edit never stops every export with history.
TEST(Process, AHistoryEditTheExportCannotCarryIsRefused) {
  App app([](const std::filesystem::path& home) {
    ASSERT_TRUE(seed_history(home / "Library/Application Support/app.mirn.mac", "heard"));
  });
  ASSERT_TRUE(app.session->connected());
  ASSERT_TRUE(app.invoke("get_account").contains("resolve"));
  // Characters are counted, not bytes: each of these is three bytes.
  auto thai = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "\xE0\xB8\x81";
    return text;
  };
  EXPECT_EQ(app.invoke("set_history_entry_text", {{"id", 1}, {"text", thai(200'001)}}),
            json({{"reject", "History text is longer than 200,000 characters"}}));
  EXPECT_TRUE(app.invoke("get_history_entries", {{"limit", 1}})["resolve"]["entries"][0]["transcription_text"] ==
              "heard")
      << "the refused text was stored";
  EXPECT_EQ(app.invoke("set_history_entry_text", {{"id", 1}, {"text", thai(200'000)}}), json({{"resolve", nullptr}}));
  auto preview = app.invoke("preview_data_export", {{"includeHistory", true}});
  ASSERT_TRUE(preview.contains("resolve")) << preview.dump().substr(0, 200);
  EXPECT_EQ(preview["resolve"]["history"], 1);
}

TEST(Process, StartAtLoginCommandsOfABuildTreeRun) {
  App app;
  ASSERT_TRUE(app.session->connected());
  // A program run from the build tree has no bundle to register.
  EXPECT_EQ(app.invoke("get_autostart_state"), json({{"resolve", "dev_build"}}));
  EXPECT_EQ(app.invoke("change_autostart_setting", {{"enabled", true}}), json({{"resolve", "dev_build"}}));
  EXPECT_EQ(app.invoke("get_app_settings")["resolve"]["autostart_enabled"], true);
  EXPECT_EQ(app.invoke("apply_autostart_default"), json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("open_login_items_settings"), json({{"resolve", nullptr}}));
}

}  // namespace
