// The notes screen's commands through the real dispatch over a real notes.json.
#include <chrono>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "notes/commands.hpp"
#include "notes/dispatch_fixture.hpp"
#include "notes/store_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using store_test::err;
using store_test::get;
using store_test::names_in;
using store_test::ok;
using store_test::put;

// Times are passed as text because the answers are compared byte for byte: a time stored as 1 has
// to come back spelled 1.0. The note's text is inserted unescaped, so it must already be valid
// inside a JSON string.
std::string note_json(const std::string& id, const std::string& text, bool pinned, const std::string& created,
                      const std::string& updated) {
  return fmt::format(R"({{"id":"{}","text":"{}","pinned":{},"created_at":{},"updated_at":{}}})", id, text,
                     pinned ? "true" : "false", created, updated);
}

// Wires the commands to a temporary folder, a fake clock and counted ids. The constructor body
// runs once every member exists, which matters because deps reads app_data, env and next_id
// through this. Declaring pages last also means it is destroyed before the state its handlers use.
class NotesCommandsTest : public ::testing::Test {
 protected:
  NotesCommandsTest() { notes::install_notes_commands(pages.dispatcher, deps); }

  // Derives the new id from the counter instead of parsing the answer: after the first create
  // next_id is 2, so the result is "n1". That holds only while a create takes exactly one id.
  std::string create(const std::string& text) {
    auto answer = pages.invoke("notes_create", fmt::format(R"({{"text":"{}"}})", text));
    EXPECT_TRUE(answer.resolved) << answer;
    return "n" + std::to_string(next_id - 1);
  }
  std::filesystem::path file() const { return env.app_data / "notes.json"; }

  store_test::Env env;
  // Read by the lambda in deps at call time, so a test that resets it changes what the already
  // installed commands see.
  std::optional<std::filesystem::path> app_data = env.app_data;
  int next_id = 1;
  notes::NotesDeps deps{[this] { return app_data; }, env.clock,
                        [this] { return std::optional<std::string>("n" + std::to_string(next_id++)); }};
  store_test::Pages pages;
};

// The clock starts at 1700000000123 ms and moves one second between creates, so n1 to n4 are
// created at 0123, 1123, 2123 and 3123 (last four digits). Editing n1 at 4123 lifts it above n2
// although n2 is younger, which shows that the list sorts by updated_at. Pinning n3 at 4123 leaves
// its updated_at at 2123, so it stays below n4.
TEST_F(NotesCommandsTest, ListShowsPinnedFirstThenNewestAndLeavesTheFileInCreationOrder) {
  create("old");
  env.clock.advance(1s);
  create("middle");
  env.clock.advance(1s);
  create("new");
  env.clock.advance(1s);
  create("pinned old");
  ASSERT_TRUE(pages.invoke("notes_set_pinned", R"({"id":"n4","pinned":true})").resolved);
  env.clock.advance(1s);
  ASSERT_TRUE(pages.invoke("notes_update", R"({"id":"n1","text":"old, edited"})").resolved);
  ASSERT_TRUE(pages.invoke("notes_set_pinned", R"({"id":"n3","pinned":true})").resolved);

  EXPECT_EQ(pages.invoke("notes_list"),
            ok("[" + note_json("n4", "pinned old", true, "1700000003123.0", "1700000003123.0") + "," +
               note_json("n3", "new", true, "1700000002123.0", "1700000002123.0") + "," +
               note_json("n1", "old, edited", false, "1700000000123.0", "1700000004123.0") + "," +
               note_json("n2", "middle", false, "1700000001123.0", "1700000001123.0") + "]"));
  // The sorted order belongs to the answer alone; the file still runs n1, n2, n3, n4.
  EXPECT_EQ(get(file()), R"({"notes":[)" + note_json("n1", "old, edited", false, "1700000000123.0", "1700000004123.0") +
                             "," + note_json("n2", "middle", false, "1700000001123.0", "1700000001123.0") + "," +
                             note_json("n3", "new", true, "1700000002123.0", "1700000002123.0") + "," +
                             note_json("n4", "pinned old", true, "1700000003123.0", "1700000003123.0") + "]}");
}

// The clock does not move between the creates, so both sort keys tie and only a stable sort keeps
// n1 ahead of n2.
TEST_F(NotesCommandsTest, EqualKeysKeepTheirStoredOrder) {
  create("first");
  create("second");
  EXPECT_EQ(pages.invoke("notes_list"),
            ok("[" + note_json("n1", "first", false, "1700000000123.0", "1700000000123.0") + "," +
               note_json("n2", "second", false, "1700000000123.0", "1700000000123.0") + "]"));
}

// A null id source makes the command generate its own id. The pattern pins the UUID's version
// digit to 4 and its variant digit to 8, 9, a or b. It also shows that the text is kept untrimmed,
// with its leading space and trailing newline.
TEST_F(NotesCommandsTest, CreatedNotesHaveARandomVersionFourId) {
  notes::NotesDeps random{[this] { return app_data; }, env.clock, nullptr};
  // A second dispatch is needed because the fixture's own already answers with the counted ids.
  store_test::Pages own;
  notes::install_notes_commands(own.dispatcher, random);
  auto answer = own.invoke("notes_create", R"({"text":" spaced \n"})");
  ASSERT_TRUE(answer.resolved);
  EXPECT_TRUE(std::regex_search(
      answer.json,
      std::regex(R"(^\{"id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}","text":" spaced \\n",)")))
      << answer;
}

// The file starts in the positional form with whole-number times. Finding it afterwards in the
// object form with 1.0 proves that a write took place, while updated_at stays at 1.0 instead of
// jumping to the clock's 1700000000123.
TEST_F(NotesCommandsTest, UnchangedTextKeepsUpdatedAtButStillWrites) {
  std::filesystem::create_directories(env.app_data);
  put(file(), R"({"notes":[["n1","same",false,1,1]]})");
  EXPECT_EQ(pages.invoke("notes_update", R"({"id":"n1","text":"same"})"),
            ok(note_json("n1", "same", false, "1.0", "1.0")));
  EXPECT_EQ(get(file()), R"({"notes":[)" + note_json("n1", "same", false, "1.0", "1.0") + "]}");
}

// An id is not guaranteed to be unique in the file. Pinning changes the first match and answers
// with it ("one"), whereas deleting removes both "d" notes, so only "e" remains.
TEST_F(NotesCommandsTest, DuplicateIdsInAHandEditedFile) {
  std::filesystem::create_directories(env.app_data);
  put(file(), R"({"notes":[["d","one",false,1,1],["d","two",false,2,2],["e","three",false,3,3]]})");
  EXPECT_EQ(pages.invoke("notes_set_pinned", R"({"id":"d","pinned":true})"),
            ok(note_json("d", "one", true, "1.0", "1.0")));
  EXPECT_EQ(pages.invoke("notes_delete", R"({"id":"d"})"), ok("null"));
  EXPECT_EQ(get(file()), R"({"notes":[)" + note_json("e", "three", false, "3.0", "3.0") + "]}");
}

// The order of the checks differs by command. An update tests the length before it looks up the
// id, so an unknown id with too long a text answers too_long. A create tests the count before the
// length, so a full store answers full even to a text that is also too long.
TEST_F(NotesCommandsTest, LimitsAndTheOrderOfTheirErrors) {
  const std::string at_limit(20000, 'a');
  std::string thai_over;  // 20,001 characters of three UTF-8 bytes each
  for (int i = 0; i < 20001; ++i) thai_over += "ก";
  auto over = at_limit + "a";
  EXPECT_TRUE(pages.invoke("notes_create", R"({"text":")" + at_limit + "\"}").resolved);
  EXPECT_EQ(pages.invoke("notes_create", R"({"text":")" + thai_over + "\"}"), err("too_long"));
  EXPECT_EQ(pages.invoke("notes_update", R"({"id":"nowhere","text":")" + over + "\"}"), err("too_long"));
  EXPECT_EQ(pages.invoke("notes_update", R"({"id":"nowhere","text":"x"})"), err("not_found"));
  EXPECT_EQ(pages.invoke("notes_set_pinned", R"({"id":"nowhere","pinned":true})"), err("not_found"));
  EXPECT_EQ(pages.invoke("notes_delete", R"({"id":"nowhere"})"), err("not_found"));

  // The text at the limit was the first stored note and the refused ones added nothing. These 98
  // bring the count to 99, and the next create is the 100th and last one accepted.
  for (int i = 1; i < 99; ++i) create("n");
  EXPECT_TRUE(pages.invoke("notes_create", R"({"text":"the 100th"})").resolved);
  EXPECT_EQ(pages.invoke("notes_create", R"({"text":")" + over + "\"}"), err("full"));
  const auto kept = get(file());
  EXPECT_EQ(pages.invoke("notes_create", R"({"text":"one more"})"), err("full"));
  // A refused create must leave the stored bytes exactly as they were.
  EXPECT_EQ(get(file()), kept);
}

// Listing is a pure read here: it must not create the app data folder as a side effect.
TEST_F(NotesCommandsTest, ListOfAMissingStoreIsEmptyAndCreatesNothing) {
  EXPECT_EQ(pages.invoke("notes_list"), ok("[]"));
  EXPECT_FALSE(std::filesystem::exists(env.app_data));
}

// The ids used here exist nowhere, so getting io shows that the missing folder is noticed before a
// lookup could answer not_found.
TEST_F(NotesCommandsTest, WithoutAnAppDataFolderEveryCommandAnswersIo) {
  app_data.reset();
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"notes_list", "{}"},
           {"notes_create", R"({"text":"x"})"},
           {"notes_update", R"({"id":"a","text":"x"})"},
           {"notes_set_pinned", R"({"id":"a","pinned":true})"},
           {"notes_delete", R"({"id":"a"})"}}) {
    EXPECT_EQ(pages.invoke(name, args), err("io")) << name;
  }
}

// The listing already moves the folder away, and the create then writes a regular file under the
// freed name. The name of the moved entry carries the clock's whole seconds: 1700000000123 ms
// gives 1700000000.
TEST_F(NotesCommandsTest, AFolderInPlaceOfTheStoreIsSetAsideAndANewOneStarted) {
  std::filesystem::create_directories(file());
  EXPECT_EQ(pages.invoke("notes_list"), ok("[]"));
  EXPECT_EQ(pages.invoke("notes_create", R"({"text":"x"})"),
            ok(note_json("n1", "x", false, "1700000000123.0", "1700000000123.0")));
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
  EXPECT_TRUE(std::filesystem::is_directory(env.app_data / "notes.corrupt-1700000000.json"));
}

// The content is valid JSON but has the wrong root, an array holding a note object. The user's
// bytes must survive unchanged under the new name while the create succeeds as if the store had
// been empty.
TEST_F(NotesCommandsTest, ADamagedStoreIsKeptAsideAndANewOneStarted) {
  std::filesystem::create_directories(env.app_data);
  put(file(), R"([{"id":"a"}])");
  EXPECT_EQ(pages.invoke("notes_create", R"({"text":"fresh"})"),
            ok(note_json("n1", "fresh", false, "1700000000123.0", "1700000000123.0")));
  EXPECT_EQ(names_in(env.app_data), (std::vector<std::string>{"notes.corrupt-1700000000.json", "notes.json"}));
  EXPECT_EQ(get(env.app_data / "notes.corrupt-1700000000.json"), R"([{"id":"a"}])");
}

// The error has to name the command, but its exact wording is left open. The absent folder shows
// that a refused call had no effect on disk.
TEST_F(NotesCommandsTest, MistypedArgumentsAreRefusedBeforeTheStoreIsTouched) {
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"notes_create", "{}"},
           {"notes_create", R"({"text":5})"},
           {"notes_set_pinned", R"({"id":"a","pinned":"yes"})"},
           {"notes_delete", R"({"id":null})"}}) {
    const auto answer = pages.invoke(name, args);
    EXPECT_FALSE(answer.resolved) << name << args;
    EXPECT_NE(answer.json.find(name), std::string::npos) << answer;
  }
  EXPECT_FALSE(std::filesystem::exists(env.app_data));
}

// Bytes that are not UTF-8 in `pinned` leave the whole object unreadable: the answer
// must not blame `id`, which the handler happens to read first.
TEST_F(NotesCommandsTest, AnUnreadableArgumentObjectBlamesNoKey) {
  // This is an ordinary literal because a raw string would pass on the characters of \xff instead
  // of the single byte 0xFF, which cannot occur in UTF-8.
  const auto answer = pages.invoke("notes_set_pinned", "{\"id\":\"a\",\"pinned\":\"\xff\"}");
  EXPECT_FALSE(answer.resolved);
  EXPECT_TRUE(answer.json.starts_with("\"invalid args for command `notes_set_pinned`: ")) << answer;
  EXPECT_EQ(answer.json.find("`id`"), std::string::npos) << answer;
  EXPECT_FALSE(std::filesystem::exists(env.app_data));
}

}  // namespace
