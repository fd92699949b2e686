// The learn commands and the pending list over a real learn.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "learn/commands.hpp"
#include "learn/error_codes.hpp"
#include "notes/dispatch_fixture.hpp"
#include "notes/store_fixture.hpp"
#include "support/file_size_limit.hpp"

namespace {

using store_test::err;
using store_test::get;
using store_test::names_in;
using store_test::ok;
using store_test::put;

// Runs the commands through a page dispatcher against a file in a temporary data folder. The
// dependencies are callbacks that read the fixture's members at call time, so a test can remove
// the folder or flip the switch halfway through.
class LearnStoreTest : public ::testing::Test {
 protected:
  // The body runs once all members are built, so the dependencies are ready here although they are
  // declared further down.
  LearnStoreTest() { learn::install_learn_commands(pages.dispatcher, deps); }
  std::filesystem::path file() const { return env.app_data / "learn.json"; }
  void write(const std::string& bytes) {
    std::filesystem::create_directories(env.app_data);
    put(file(), bytes);
  }

  store_test::Pages pages;
  store_test::Env env;
  // Copied from the environment, which therefore has to be declared first. Tests reset this copy
  // to act as if there were no data folder, while the real path stays usable for checks.
  std::optional<std::filesystem::path> app_data = env.app_data;
  bool learning = true;
  learn::LearnDeps deps{[this] { return app_data; }, env.clock, [this] { return learning; },
                        [this](bool on) -> std::expected<void, std::string> {
                          learning = on;
                          return {};
                        },
                        nullptr};
};

TEST_F(LearnStoreTest, ListWritesAnEmptyStoreWhenThereIsNone) {
  // Even a plain listing creates the file, with both lists present.
  EXPECT_EQ(pages.invoke("learn_list"), ok("[]"));
  EXPECT_EQ(get(file()), R"({"pending":[],"dismissed":[]})");
}

TEST_F(LearnStoreTest, RememberedSuggestionsComeFirstAndAreBounded) {
  // Twenty entries fill the pending list to its limit, so the next new one pushes out the oldest,
  // w0.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(learn::remember_suggestion(deps, {"w" + std::to_string(i), "r"}), true);
  }
  // A repeat is turned down and does not move its entry either: w19 still follows directly after
  // the new first entry below.
  EXPECT_EQ(learn::remember_suggestion(deps, {"W3", "R"}), false);  // already pending, any case
  EXPECT_EQ(learn::remember_suggestion(deps, {"kat", "cat"}), true);
  auto answer = pages.invoke("learn_list");
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.json.starts_with(R"([{"wrong":"kat","right":"cat"},{"wrong":"w19","right":"r"},)")) << answer;
  EXPECT_TRUE(answer.json.ends_with(R"({"wrong":"w1","right":"r"}])")) << answer;
  EXPECT_EQ(answer.json.find("\"w0\""), std::string::npos);
}

TEST_F(LearnStoreTest, DismissingRemovesEveryCaseAndBlocksTheCorrection) {
  // A stored pair may be an object or a two-element array. The next write turns both into objects,
  // as the dog entry shows.
  write(R"({"pending":[{"wrong":"kat","right":"cat"},["dog","dug"]],"dismissed":[]})");
  EXPECT_EQ(pages.invoke("learn_resolve", R"({"suggestion":{"wrong":"Kat","right":"Cat"},"accepted":false})"),
            ok("null"));
  // The dismissed entry is the lower-cased pair joined by a control character, which JSON writes
  // as an escape; that is why the differently cased "KAT" is blocked next.
  EXPECT_EQ(get(file()), R"({"pending":[{"wrong":"dog","right":"dug"}],"dismissed":["kat\u001fcat"]})");
  EXPECT_EQ(learn::remember_suggestion(deps, {"KAT", "cat"}), false);
  EXPECT_EQ(pages.invoke("learn_resolve", R"({"suggestion":["kat","cat"],"accepted":false})"), ok("null"));
  // A second copy of the key would follow the first directly, and that sequence is what is
  // searched for.
  EXPECT_EQ(get(file()).find("kat\\u001fcat\",\"kat"), std::string::npos);  // recorded once

  // Accepting takes the pair off the pending list without recording a key, so the same correction
  // may come up again later.
  EXPECT_EQ(pages.invoke("learn_resolve", R"({"suggestion":["dog","dug"],"accepted":true})"), ok("null"));
  EXPECT_EQ(pages.invoke("learn_list"), ok("[]"));
  EXPECT_EQ(learn::remember_suggestion(deps, {"dog", "dug"}), true);  // accepting blocks nothing
}

TEST_F(LearnStoreTest, DismissedKeysKeepTheNewest200) {
  std::string dismissed;
  // Builds k0 to k199, with a comma in front of all but the first. That is exactly the limit, so
  // one more dismissal makes 201 and k0 has to go.
  for (int i = 0; i < 200; ++i) dismissed += (i ? ",\"k" : "\"k") + std::to_string(i) + "\"";
  write(R"({"pending":[],"dismissed":[)" + dismissed + "]}");
  ASSERT_EQ(pages.invoke("learn_resolve", R"({"suggestion":["a","b"],"accepted":false})"), ok("null"));
  const auto bytes = get(file());
  // The quotes belong to the search, so only the whole key matches.
  EXPECT_EQ(bytes.find("\"k0\""), std::string::npos);
  EXPECT_NE(bytes.find(R"(["k1","k2",)"), std::string::npos);
  // New keys are appended at the end, the opposite of the pending list, where the newest comes
  // first.
  EXPECT_TRUE(bytes.ends_with(R"("k199","a\u001fb"]})")) << bytes.substr(bytes.size() - 40);
}

TEST_F(LearnStoreTest, ADamagedStoreIsSetAsideAndReplaced) {
  write("not json");
  // The damaged bytes are moved aside before the new store is written, so the suggestion is kept
  // and the old content is not lost.
  EXPECT_EQ(learn::remember_suggestion(deps, {"kat", "cat"}), true);
  EXPECT_EQ(get(file()), R"({"pending":[{"wrong":"kat","right":"cat"}],"dismissed":[]})");
  EXPECT_EQ(get(env.app_data / "learn.corrupt-1700000000.json"), "not json");
  // Valid JSON with a one-sided pair counts as damage to the whole store. The first set-aside name
  // is taken by now, so this copy gets the suffix -1.
  write(R"({"pending":[["only one"]],"dismissed":[]})");
  EXPECT_EQ(pages.invoke("learn_list"), ok("[]"));
  EXPECT_EQ(names_in(env.app_data), (std::vector<std::string>{"learn.corrupt-1700000000-1.json",
                                                              "learn.corrupt-1700000000.json", "learn.json"}));
}

TEST_F(LearnStoreTest, FailuresAnswerIoAndLoseNothing) {
  write(R"({"pending":[{"wrong":"kat","right":"cat"}],"dismissed":[]})");
  {
    // A full disk: every write fails and the store stays.
    test_support::FileSizeLimit full(8);
    EXPECT_EQ(pages.invoke("learn_resolve", R"({"suggestion":["a","b"],"accepted":false})"), err("io"));
    // This pair is already pending, which would normally answer false; the failure is reported
    // instead.
    EXPECT_EQ(learn::remember_suggestion(deps, {"kat", "cat"}), std::unexpected(std::string("io")));
  }
  EXPECT_EQ(get(file()), R"({"pending":[{"wrong":"kat","right":"cat"}],"dismissed":[]})");

  app_data.reset();
  // Without a data folder the listing degrades to an empty answer, but a resolve reports an error
  // because its result could not be kept.
  EXPECT_EQ(pages.invoke("learn_list"), ok("[]"));
  EXPECT_EQ(pages.invoke("learn_resolve", R"({"suggestion":["a","b"],"accepted":true})"), err("io"));
}

TEST_F(LearnStoreTest, MalformedSuggestionsAreRefusedBeforeTheStoreIsTouched) {
  write(R"({"pending":[],"dismissed":[]})");
  // One lacks the right side, one has a single element and one lacks the accepted flag. None of
  // them may reach the file.
  for (const auto& args : {R"({"suggestion":{"wrong":"a"},"accepted":true})",
                           R"({"suggestion":["a"],"accepted":true})", R"({"suggestion":["a","b"]})"}) {
    EXPECT_FALSE(pages.invoke("learn_resolve", args).resolved) << args;
  }
  EXPECT_EQ(get(file()), R"({"pending":[],"dismissed":[]})");
}

TEST_F(LearnStoreTest, ASideLongerThanACorrectionIsRefusedWithItsReason) {
  write(R"({"pending":[],"dismissed":[]})");
  // Forty Thai letters take 120 bytes in UTF-8, so this row passes only if the limit counts
  // characters and not bytes.
  std::string thai;
  for (int i = 0; i < 40; ++i) thai += "ก";
  // An empty right side is allowed here, although deriving a suggestion from an edit never yields
  // one.
  struct Row {
    const char* name;
    std::string wrong;
    std::string right;
    bool kept;
  } rows[] = {
      {"forty characters of Thai", thai, "ข", true},
      {"four words", "a b c d", "e", true},
      {"a deleted word", "black cat", "", true},
      {"forty-one characters", thai + "ก", "ข", false},
      {"five words", "a", "b c d e f", false},
      {"a megabyte", std::string(1 << 20, 'k'), "c", false},
  };
  for (const auto& row : rows) {
    // The two inner strings become a JSON array and the outer pairs the members of an object, so
    // the array form of a suggestion is what gets sent.
    const auto args = nlohmann::json{{"suggestion", {row.wrong, row.right}}, {"accepted", false}}.dump();
    // Read again for each row, because every accepted row adds a key to the file.
    const auto before = get(file());
    auto answer = pages.invoke("learn_resolve", args);
    EXPECT_EQ(answer.resolved, row.kept) << row.name;
    if (row.kept) {
      EXPECT_NE(get(file()), before) << row.name << ": the key was recorded";
      continue;
    }
    // The answer is JSON text, so the expected message is dumped as well to get the same quotes.
    EXPECT_EQ(answer.json,
              nlohmann::json("invalid args `suggestion` for command `learn_resolve`: each side of a correction holds "
                             "at most 40 characters and 4 words")
                  .dump())
        << row.name;
    EXPECT_EQ(get(file()), before) << row.name << ": nothing stored";
  }
}

TEST_F(LearnStoreTest, TheSwitchStoresTheSettingAndStopsWatchers) {
  // The counter is shared by the whole process, so only its change can be checked, not its value.
  const auto before = learn::GENERATION.load();
  EXPECT_EQ(pages.invoke("change_learn_from_edits_setting", R"({"enabled":true})"), ok("null"));
  EXPECT_TRUE(learning);
  EXPECT_EQ(learn::GENERATION.load(), before);
  // Watchers hold the generation they started with, so raising the counter ends those still
  // running. Switching on leaves it alone, as there is nothing to stop.
  EXPECT_EQ(pages.invoke("change_learn_from_edits_setting", R"({"enabled":false})"), ok("null"));
  EXPECT_FALSE(learning);
  EXPECT_EQ(learn::GENERATION.load(), before + 1);
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(LearnErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(learn::TOO_LONG, "too_long");
}
