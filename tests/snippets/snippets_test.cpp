// Snippet triggers, the editor's commands over a real snippets.json, and what a finished
// dictation expands to.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "notes/dispatch_fixture.hpp"
#include "notes/store_fixture.hpp"
#include "snippets/commands.hpp"

namespace {

using store_test::err;
using store_test::get;
using store_test::names_in;
using store_test::ok;
using store_test::put;

// The table is shared with the pages' editor, whose duplicate check must forecast this one.
TEST(SnippetKeyTest, NormalisesCaseSpacingPunctuationAndPoliteParticles) {
  std::ifstream in(std::filesystem::path(MIRN_SOURCE_DIR) / "web/test/snippet_keys.json");
  ASSERT_TRUE(in) << "web/test/snippet_keys.json";
  const auto cases = nlohmann::json::parse(in);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_EQ(snippets::key(c.at("text").get<std::string>()), c.at("key").get<std::string>())
        << c.at("name").get<std::string>();
  }
}

// Runs the page commands against a temporary data folder. Commands and direct calls to expand
// share the same `deps`, so a list saved through a page is the one a dictation is matched against.
class SnippetsTest : public ::testing::Test {
 protected:
  // The body runs once all members are initialized, so `deps` is ready although it is declared
  // last.
  SnippetsTest() { snippets::install_snippets_commands(pages.dispatcher, deps); }
  std::filesystem::path file() const { return env.app_data / "snippets.json"; }
  store_test::Pages pages;
  store_test::Env env;
  // Optional, so that a test can take the data folder away. The callback in `deps` reads it at
  // each call, so a reset takes effect at once. It is copied from `env` and must stay declared
  // after it.
  std::optional<std::filesystem::path> app_data = env.app_data;
  snippets::SnippetsDeps deps{[this] { return app_data; }, env.clock};
};

// The input mixes rows given as objects and as pairs; both are stored as objects. Outer whitespace
// goes, an unknown field is dropped, and Thai text is written as it is rather than as escapes.
// `zz` stays last because it was sent last.
TEST_F(SnippetsTest, SaveTrimsStoresByteForByteAndListsInStoredOrder) {
  const std::string args =
      R"({"snippets":[{"trigger":"  Hi ","text":"\tHello there!\n"},["ที่อยู่","99 ถนน \"สุข\""],)"
      R"({"trigger":"zz","text":"z","extra":1}]})";
  const std::string stored =
      R"([{"trigger":"Hi","text":"Hello there!"},{"trigger":"ที่อยู่","text":"99 ถนน \"สุข\""},)"
      R"({"trigger":"zz","text":"z"}])";
  EXPECT_EQ(pages.invoke("snippets_save", args), ok(stored));
  EXPECT_EQ(get(file()), R"({"snippets":)" + stored + "}");
  // No temporary file may remain beside the store after a save.
  EXPECT_EQ(names_in(env.app_data), std::vector<std::string>{"snippets.json"});
  EXPECT_EQ(pages.invoke("snippets_list"), ok(stored));
}

TEST_F(SnippetsTest, ValidationErrorsLeaveTheStoredListAlone) {
  // A valid list to start from, so that a refused save which emptied or rewrote the file would be
  // noticed.
  ASSERT_TRUE(pages.invoke("snippets_save", R"({"snippets":[["keep","me"]]})").resolved);
  const auto kept = get(file());
  // Repeats one row n times: `rows(2, X)` gives a list of X,X.
  auto rows = [](int n, const std::string& row) {
    std::string out = R"({"snippets":[)";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + row;
    return out + "]}";
  };
  std::string many = R"({"snippets":[)";
  // Builds the triggers t0 to t99, all different, so the full 100 rows meet neither the limit nor
  // the duplicate check.
  for (int i = 0; i < 100; ++i) many += (i ? R"(,["t)" : R"(["t)") + std::to_string(i) + R"(","x"])";
  many += "]}";
  struct Case {
    std::string name;
    std::string args;
    std::string code;
  };
  // The codes also fix the order of the checks. With 101 invalid rows the count is reported, not a
  // row; in the last case the first row's empty text is reported before the second row's
  // one-letter trigger. The long trigger has 30 + 1 + 30 = 61 characters, and its dots count
  // towards the length although punctuation is ignored when triggers are compared.
  const std::vector<Case> cases{
      {"101 rows, all invalid", rows(101, R"(["",""])"), "tooMany"},
      {"one letter", R"({"snippets":[["a","x"]]})", "trigger"},
      {"punctuation only", R"({"snippets":[["?!","x"]]})", "trigger"},
      {"61 characters", R"({"snippets":[[")" + std::string(30, 'a') + " " + std::string(30, '.') + R"(","x"]]})",
       "trigger"},
      {"text of spaces", R"({"snippets":[["hi","   "]]})", "text"},
      {"4001 characters", R"({"snippets":[["hi",")" + std::string(4001, 'x') + R"("]]})", "text"},
      {"case and punctuation", R"({"snippets":[["Hi!","a"],["hi","b"]]})", "duplicate"},
      {"polite particle", R"({"snippets":[["ที่อยู่","a"],["ที่อยู่ ครับ","b"]]})", "duplicate"},
      {"first fault wins", R"({"snippets":[["hi",""],["x","y"]]})", "text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pages.invoke("snippets_save", c.args), err(c.code)) << c.name;
    EXPECT_EQ(get(file()), kept) << c.name;
  }
  // The accepted side of each limit: 100 rows, 4000 characters, and a trigger that is nothing but
  // a polite particle, which must not be reduced to an empty key.
  EXPECT_TRUE(pages.invoke("snippets_save", many).resolved);
  EXPECT_TRUE(pages.invoke("snippets_save", R"({"snippets":[["hi",")" + std::string(4000, 'x') + R"("]]})").resolved);
  EXPECT_TRUE(pages.invoke("snippets_save", R"({"snippets":[["นะ","x"]]})").resolved);
}

TEST_F(SnippetsTest, RowsLackingAFieldAreRefusedByTheDispatch) {
  const auto answer = pages.invoke("snippets_save", R"({"snippets":[{"trigger":"hi"}]})");
  EXPECT_FALSE(answer.resolved);
  EXPECT_NE(answer.json.find("missing field `text`"), std::string::npos) << answer;
  // The row fails while the arguments are being read, before the store is touched, so no file is
  // created.
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SnippetsTest, ExpandMatchesOnlyAWholeDictation) {
  ASSERT_TRUE(pages
                  .invoke("snippets_save",
                          R"({"snippets":[["ที่อยู่","99 ถนนสุขุมวิท"],["My email","me@example.com"],["นะ","particle"],)"
                          R"(["second","from the prepared text"],["first","from the raw text"]]})")
                  .resolved);
  // `heard` is the raw text and `delivered` the prepared one. Both can match a trigger, and the
  // prepared text is tried first: hearing "first" but delivering "second" expands the trigger
  // "second".
  struct Case {
    std::string heard;
    std::string delivered;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"my e-mail.", "My email.", "me@example.com"},
      {"ที่อยู่ครับ", "ที่อยู่ครับ", "99 ถนนสุขุมวิท"},
      {"ที่ อยู่ ค่ะ", "ที่อยู่ค่ะ", "99 ถนนสุขุมวิท"},
      {"ที่อยู่ ใหม่", "ที่อยู่ใหม่", std::nullopt},
      {"send my email", "Send my email", std::nullopt},
      {"นะ นะ", "นะนะ", "particle"},
      {"นะ", "นะ", "particle"},
      {"first", "second", "from the prepared text"},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snippets::expand(deps, c.heard, c.delivered), c.expected) << c.heard;
  }
  // Saving an empty list is allowed; it leaves a file with no rows instead of removing the file.
  ASSERT_EQ(pages.invoke("snippets_save", R"({"snippets":[]})"), ok("[]"));
  EXPECT_EQ(get(file()), R"({"snippets":[]})");
  EXPECT_EQ(snippets::expand(deps, "my email", "my email"), std::nullopt);
}

TEST_F(SnippetsTest, UnreadableStoresReadAsEmptyAndAreNeverLost) {
  EXPECT_EQ(pages.invoke("snippets_list"), ok("[]"));
  std::filesystem::create_directories(env.app_data);
  // Well-formed JSON whose row lacks `text`, which is enough to make the whole store unreadable.
  put(file(), R"({"snippets":[{"trigger":"hi"}]})");
  EXPECT_EQ(pages.invoke("snippets_list"), ok("[]"));
  // The file is moved aside with its bytes unchanged, so the user's text can still be recovered.
  EXPECT_EQ(get(env.app_data / "snippets.corrupt-1700000000.json"), R"({"snippets":[{"trigger":"hi"}]})");
  EXPECT_FALSE(std::filesystem::exists(file()));

  // A folder in the store's place is set aside whole, and the store starts afresh.
  std::filesystem::create_directories(file() / "inside");
  // expand sets an unreadable store aside just as the list command does, and then finds no match.
  EXPECT_EQ(snippets::expand(deps, "hi", "hi"), std::nullopt);
  // The name without a suffix is already taken by the first store set aside, so this one gets `-1`
  // instead of replacing it.
  EXPECT_TRUE(std::filesystem::is_directory(env.app_data / "snippets.corrupt-1700000000-1.json" / "inside"));
  EXPECT_EQ(pages.invoke("snippets_save", R"({"snippets":[["hi","x"]]})"), ok(R"([{"trigger":"hi","text":"x"}])"));

  // Without a data folder reading still answers an empty list, but a save must report that nothing
  // was stored.
  app_data.reset();
  EXPECT_EQ(pages.invoke("snippets_list"), ok("[]"));
  EXPECT_EQ(pages.invoke("snippets_save", R"({"snippets":[["hi","x"]]})"), err("io"));
}

}  // namespace
