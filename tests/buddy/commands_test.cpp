// The buddy commands through the real dispatch over a real settings store file: what the
// page is answered and what the store file holds afterwards.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "buddy/commands.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using Answer = std::pair<bool, std::string>;

// One test's private world: its own store file and a dispatcher with the buddy commands installed
// on it. The members are built in the order they are declared, so both are ready when the
// constructor body runs. Tests send input through invoke and check it twice, by the answer and by
// what stored returns.
struct Pages {
  settings_test::Env env;
  test_support::PageDispatch pages;

  Pages() {
    // The folder has to be there before a command can put the store file in it. An existing folder
    // is not an error for create_directories.
    std::filesystem::create_directories(env.folder);
    buddy::install_commands(pages.dispatcher, env.store);
  }

  // The first half of the answer tells resolved from rejected and the second is JSON text, so an
  // empty result reads null and an error text keeps its own double quotes. The default arguments
  // suit clear_buddy_fresh, which takes none.
  Answer invoke(const std::string& name, const std::string& args = "{}") { return pages.answer(name, args); }
  settings::AppSettings stored() { return env.store.get_settings(); }
  // Each store write puts a new file in place, so its inode tells whether one happened.
  ino_t file_id() const {
    // A failed stat gives 0, which the tests read as no file written yet.
    struct stat st {};
    return ::stat(env.file().c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST(BuddyCommands, MascotAndMoodTakeOnlyTheirExactNames) {
  Pages pages;
  EXPECT_EQ(pages.invoke("change_overlay_mascot_setting", R"({"mascot":"custom"})"), Answer(true, "null"));
  EXPECT_EQ(pages.stored().overlay_mascot, settings::OverlayMascot::Custom);
  EXPECT_EQ(pages.invoke("change_buddy_mood_setting", R"({"mood":"wild"})"), Answer(true, "null"));
  EXPECT_EQ(pages.stored().buddy_mood, settings::BuddyMood::Wild);

  // A wrong capital, a name outside the set and a number are refused alike, while the answer to
  // custom above was a plain null.
  for (const char* args : {R"({"mascot":"Mic"})", R"({"mascot":"none"})", R"({"mascot":3})"}) {
    SCOPED_TRACE(args);
    auto answer = pages.invoke("change_overlay_mascot_setting", args);
    EXPECT_FALSE(answer.first);
    // Just the start of the error is compared, up to the colon. What follows is the reason,
    // printed if the check fails.
    EXPECT_TRUE(answer.second.starts_with(R"("invalid args `mascot` for command `change_overlay_mascot_setting`: )"))
        << answer.second;
  }
  // The three refusals left the value from the first call in place.
  EXPECT_EQ(pages.stored().overlay_mascot, settings::OverlayMascot::Custom);
}

TEST(BuddyCommands, TheLookIsStoredCleaned) {
  Pages pages;
  // One call carries several defects at once: a capitalised body id, a repeated accessory, spaces
  // around the name, a face outside the drawing and an unknown key. The call still succeeds,
  // because such values are cleaned or ignored and not refused.
  auto answer = pages.invoke("change_mascot_style_setting",
                             R"({"style":{"body":"Blue","accent":"sky2","accessories":["hat","hat","crown"],)"
                             R"("name":"  Mint  ","face":[0,12],"extra":1}})");
  EXPECT_EQ(answer, Answer(true, "null"));
  // Body stays at its default here because "Blue" is dropped for its capital. The face goes from
  // 0,12 to 1,8.
  settings::MascotStyle expected{.accent = "sky2", .accessories = {"hat", "crown"}, .name = "Mint", .face = {1, 8}};
  EXPECT_EQ(pages.stored().mascot_style, expected);

  // The array form in field order; a missing face takes its default.
  EXPECT_EQ(pages.invoke("change_mascot_style_setting", R"({"style":["mint","",[],"",[]]})"), Answer(true, "null"));
  // The five elements were body, accent, accessories, name and pixels. The new style replaces the
  // whole earlier one, so sky2 and the accessories are gone too.
  EXPECT_EQ(pages.stored().mascot_style, settings::MascotStyle{.body = "mint"});

  // These are refused outright, not cleaned: a face with one or three numbers, a face number of
  // 256, which no longer fits in eight bits, a name that is not text, and an array with a seventh
  // element. Compare the 12 in the first call, which was merely moved into range.
  for (const char* style : {R"({"face":[1]})", R"({"face":[1,2,3]})", R"({"face":[1,256]})", R"({"name":5})",
                            R"(["a","b",[],"",[],[2,4],"x"])"}) {
    SCOPED_TRACE(style);
    EXPECT_FALSE(pages.invoke("change_mascot_style_setting", std::string(R"({"style":)") + style + "}").first);
  }
  EXPECT_EQ(pages.stored().mascot_style, settings::MascotStyle{.body = "mint"});
}

TEST(BuddyCommands, MovesAreRecordedOnlyWhenTheBookChanges) {
  Pages pages;
  EXPECT_EQ(pages.invoke("record_buddy_moves", R"({"buddy":"classic","ids":["wave"]})"),
            Answer(false, R"("unknown buddy 'classic'")"));
  // The id is 0 because the store has not written its file in this test.
  EXPECT_EQ(pages.file_id(), 0u) << "an unknown buddy reads and writes nothing";
  // A huge name is echoed only by its first 64 characters.
  const struct {
    // Characters are counted, not bytes. The Thai word has 3 characters in 9 UTF-8 bytes, so 61
    // more x fill the 64, where a byte count would stop after 55. The ellipsis appears only when
    // something was cut, so exactly 64 characters come back without it.
    std::string buddy;
    std::string shown;
  } echoed[] = {
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(15'000'000, 'x'), std::string(64, 'x') + "…"},
      {"แมว" + std::string(100, 'x'), "แมว" + std::string(61, 'x') + "…"},
  };
  for (const auto& row : echoed) {
    // nlohmann turns the list of pairs into an object and the single-element list into an array of
    // one id.
    const nlohmann::json args = {{"buddy", row.buddy}, {"ids", {"wave"}}};
    // Both sides are dumped as JSON so that quoting and escaping match. A failure prints the
    // length of the name, not its 15 million characters.
    EXPECT_EQ(pages.invoke("record_buddy_moves", args.dump()),
              Answer(false, nlohmann::json("unknown buddy '" + row.shown + "'").dump()))
        << row.buddy.size();
  }

  // Two ids should survive: double-hop once, and wave. The others break the id rules: x is too
  // short, Wave has a capital and 9lives begins with a digit.
  const std::string played = R"({"buddy":"cat","ids":["double-hop","double-hop","x","Wave","9lives","wave"]})";
  EXPECT_EQ(pages.invoke("record_buddy_moves", played), Answer(true, "null"));
  auto book = pages.stored().buddy_progress;
  EXPECT_EQ(book.seen, (std::map<std::string, std::vector<std::string>>{{"cat", {"double-hop", "wave"}}}));
  // A fresh entry is the buddy and the move joined by a colon, in the order played.
  EXPECT_EQ(book.fresh, (std::vector<std::string>{"cat:double-hop", "cat:wave"}));

  // Taken after the first recording, so the repeat below can be shown to leave the same file in
  // place.
  const auto written = pages.file_id();
  EXPECT_EQ(pages.invoke("record_buddy_moves", played), Answer(true, "null"));
  EXPECT_EQ(pages.file_id(), written) << "the same moves again write nothing";

  // A stored book that needs cleaning is written back cleaned, even with nothing new.
  ASSERT_TRUE(pages.env.store.update([](settings::AppSettings& s) {
    // The defects go straight into the store, past the commands that would refuse or clean them:
    // an unknown buddy, a fresh entry for a move the book has not seen, too many days and a date
    // with a one-digit month.
    s.buddy_progress.seen["classic"] = {"wave"};
    s.buddy_progress.fresh.push_back("dog:wave");
    s.buddy_progress.days = 250000;
    s.buddy_progress.last_day = "2025-1-01";
  }));
  EXPECT_EQ(pages.invoke("record_buddy_moves", played), Answer(true, "null"));
  book = pages.stored().buddy_progress;
  // The played moves were known already, so these changes come from the cleaning alone. The day
  // count is capped at 100000 and the malformed date becomes empty, while the cat entries stay.
  EXPECT_FALSE(book.seen.contains("classic"));
  EXPECT_EQ(book.fresh, (std::vector<std::string>{"cat:double-hop", "cat:wave"}));
  EXPECT_EQ(book.days, 100000u);
  EXPECT_EQ(book.last_day, "");
}

TEST(BuddyCommands, ClearingFreshKeepsTheSeenMoves) {
  Pages pages;
  // Setting the days first makes the store file exist, so the id taken next belongs to a real
  // file. It also gives a value that clearing must leave alone.
  ASSERT_TRUE(pages.env.store.update([](settings::AppSettings& s) { s.buddy_progress.days = 3; }));
  const auto before = pages.file_id();
  EXPECT_EQ(pages.invoke("clear_buddy_fresh"), Answer(true, "null"));
  EXPECT_EQ(pages.file_id(), before) << "nothing fresh: nothing written";

  // This puts mic:hop in the fresh list, so the next clear has something to remove and has to
  // write.
  ASSERT_EQ(pages.invoke("record_buddy_moves", R"({"buddy":"mic","ids":["hop"]})"), Answer(true, "null"));
  EXPECT_EQ(pages.invoke("clear_buddy_fresh"), Answer(true, "null"));
  auto book = pages.stored().buddy_progress;
  EXPECT_TRUE(book.fresh.empty());
  // The move stays seen after its fresh mark is gone, so playing it again would not mark it fresh
  // a second time.
  EXPECT_EQ(book.seen.at("mic"), std::vector<std::string>{"hop"});
  EXPECT_EQ(book.days, 3u);
}

}  // namespace
