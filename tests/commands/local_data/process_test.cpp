// The notes and snippets in the built program, driven through its control socket: what
// the user saved is on disk and still there after a restart.
#include <signal.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"
#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
using test_support::answer_to;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class App {
 public:
  explicit App(const std::filesystem::path& dir)
      : control_(dir / "control.sock"),
        child_({MIRN_EXE},
               test_support::sim_app_env({.home = dir / "home", .runtime = dir / "run", .control = control_}),
               dir / "err") {}
  ~App() { std::filesystem::remove(control_); }

  bool start() {
    if (!child_.wait_for_file(control_, std::chrono::seconds(20))) return false;
    client_.emplace(control_);
    return client_->connected();
  }
  json invoke(const std::string& name, const json& args = json::object()) {
    return answer_to(*client_, {{"id", ++id_}, {"invoke", name}, {"args", args}});
  }
  int stop() {
    child_.signal(SIGTERM);
    return child_.wait();
  }
  std::string errors() { return child_.stderr_text(); }

 private:
  std::filesystem::path control_;
  test_support::ChildProcess child_;
  std::optional<test_support::LineClient> client_;
  int id_ = 0;
};

TEST(LocalDataProcess, NotesAndSnippetsSurviveARestart) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "run");
  std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
  const auto data = dir.path() / "home/Library/Application Support/app.mirn.mac";
  std::string id;
  {
    App app(dir.path());
    ASSERT_TRUE(app.start()) << app.errors();
    auto note = app.invoke("notes_create", {{"text", "ซื้อนม 2 ขวด"}});
    ASSERT_TRUE(note.contains("resolve")) << note;
    id = note["resolve"]["id"];
    EXPECT_EQ(app.invoke("notes_set_pinned", {{"id", id}, {"pinned", true}})["resolve"]["pinned"], true);
    EXPECT_EQ(app.invoke("notes_update", {{"id", "nowhere"}, {"text", "x"}}), json({{"id", 3}, {"reject", "not_found"}}));
    EXPECT_EQ(app.invoke("snippets_save", {{"snippets", json::parse(R"([{"trigger":" ที่อยู่ ","text":"99 ถนนสุขุมวิท"}])")}}),
              json::parse(R"({"id":4,"resolve":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})"));
    EXPECT_EQ(app.invoke("snippets_save", {{"snippets", json::parse(R"([["a","b"]])")}}),
              json::parse(R"({"id":5,"reject":"trigger"})"));
    EXPECT_EQ(app.invoke("learn_list"), json::parse(R"({"id":6,"resolve":[]})"));
    EXPECT_EQ(app.stop(), 0) << app.errors();
  }
  EXPECT_EQ(read_file(data / "snippets.json"), R"({"snippets":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})");
  EXPECT_EQ(read_file(data / "learn.json"), R"({"pending":[],"dismissed":[]})");
  {
    App app(dir.path());
    ASSERT_TRUE(app.start()) << app.errors();
    auto notes = app.invoke("notes_list");
    ASSERT_EQ(notes["resolve"].size(), 1u) << notes;
    EXPECT_EQ(notes["resolve"][0]["id"], id);
    EXPECT_EQ(notes["resolve"][0]["text"], "ซื้อนม 2 ขวด");
    EXPECT_EQ(notes["resolve"][0]["pinned"], true);
    EXPECT_EQ(app.invoke("snippets_list"),
              json::parse(R"({"id":2,"resolve":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})"));
    EXPECT_EQ(app.invoke("notes_delete", {{"id", id}}), json::parse(R"({"id":3,"resolve":null})"));
    EXPECT_EQ(app.stop(), 0) << app.errors();
  }
  EXPECT_EQ(read_file(data / "notes.json"), R"({"notes":[]})");
}

}  // namespace
