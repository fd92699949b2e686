// The notes and snippets in the built program, driven through its control socket: what
// the user saved is on disk and still there after a restart.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"
#include "support/sim_app_process.hpp"

namespace {

using nlohmann::json;

// Copies the stream buffer whole in binary mode, so the bytes come back unaltered. A file that
// cannot be opened yields an empty string, which then fails the comparisons below instead of
// throwing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LocalDataProcess, NotesAndSnippetsSurviveARestart) {
  test_support::SimAppProcess app;
  const auto data = app.home / "Library/Application Support/app.mirn.mac";
  // The session is looked up through app at each call, so the same lambda goes on working after
  // the restart.
  auto invoke = [&](const std::string& name, const json& args = json::object()) {
    return app.session->invoke(name, args);
  };
  ASSERT_TRUE(app.session->connected()) << app.child->stderr_text();
  auto note = invoke("notes_create", {{"text", "ซื้อนม 2 ขวด"}});
  ASSERT_TRUE(note.contains("resolve")) << note;
  const std::string id = note["resolve"]["id"];
  EXPECT_EQ(invoke("notes_set_pinned", {{"id", id}, {"pinned", true}})["resolve"]["pinned"], true);
  // Replies carry the request's number within the session: create was 1 and pin was 2, so this one
  // is 3.
  EXPECT_EQ(invoke("notes_update", {{"id", "nowhere"}, {"text", "x"}}), json({{"id", 3}, {"reject", "not_found"}}));
  EXPECT_EQ(invoke("snippets_save", {{"snippets", json::parse(R"([{"trigger":" ที่อยู่ ","text":"99 ถนนสุขุมวิท"}])")}}),
            json::parse(R"({"id":4,"resolve":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})"));
  // The element is an array where an object with a trigger is expected, so the whole save is
  // refused. The snippet stored by request 4 has to outlive this.
  EXPECT_EQ(invoke("snippets_save", {{"snippets", json::parse(R"([["a","b"]])")}}),
            json::parse(R"({"id":5,"reject":"trigger"})"));
  EXPECT_EQ(invoke("learn_list"), json::parse(R"({"id":6,"resolve":[]})"));
  app.stop();
  // Compared as exact text, so key order and spacing count too. The trigger was sent with a space
  // on both sides and is stored trimmed.
  EXPECT_EQ(read_file(data / "snippets.json"), R"({"snippets":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})");
  EXPECT_EQ(read_file(data / "learn.json"), R"({"pending":[],"dismissed":[]})");

  app.restart("second.err");
  ASSERT_TRUE(app.session->connected()) << app.child->stderr_text();
  auto notes = invoke("notes_list");
  ASSERT_EQ(notes["resolve"].size(), 1u) << notes;
  EXPECT_EQ(notes["resolve"][0]["id"], id);
  EXPECT_EQ(notes["resolve"][0]["text"], "ซื้อนม 2 ขวด");
  EXPECT_EQ(notes["resolve"][0]["pinned"], true);
  // Numbering began again with the restarted app, so notes_list was 1 and this is 2.
  EXPECT_EQ(invoke("snippets_list"), json::parse(R"({"id":2,"resolve":[{"trigger":"ที่อยู่","text":"99 ถนนสุขุมวิท"}]})"));
  EXPECT_EQ(invoke("notes_delete", {{"id", id}}), json::parse(R"({"id":3,"resolve":null})"));
  app.stop();
  EXPECT_EQ(read_file(data / "notes.json"), R"({"notes":[]})");
}

}  // namespace
