// The shared reader and writer of the local JSON stores, seen through notes.json: what
// reads as a store, what is set aside, what lands on disk.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fsutil/private_read.hpp"
#include "logging/facility.hpp"
#include "notes/notes.hpp"
#include "notes/store_fixture.hpp"

namespace {

using notes::Loaded;
using notes::Note;
using store_test::get;
using store_test::names_in;
using store_test::put;

// The same note as NOTE_A below, in its stored form; the two must be changed together, since the
// cases write one and expect the other.
const std::string NOTE_OBJECT =
    R"({"id":"a","text":"x","pinned":false,"created_at":1.0,"updated_at":2.0})";
const Note NOTE_A{"a", "x", false, 1.0, 2.0};

// Creates the app data folder up front so that a test can place a file there by hand; the tests
// that need it gone remove it again.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(env.app_data); }
  std::filesystem::path file() const { return env.app_data / "notes.json"; }
  store_test::Env env;
};

// The reader takes an object or an array by position, both for the root and for a note, and
// ignores keys it does not know. Whole-number times such as 1 read as the double 1.0, so the
// positional note equals NOTE_A.
TEST_F(StoreTest, AcceptedFormsReadWithoutMovingTheFile) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<Note> expected;
  };
  const std::vector<Case> cases{
      {"object form", R"({"notes":[)" + NOTE_OBJECT + "]}", {NOTE_A}},
      {"empty list and an extra key", R"({"x":{"y":1},"notes":[]})", {}},
      {"positional root holding an empty list", "[[]]", {}},
      {"positional note", R"({"notes":[["a","x",false,1,2]]})", {NOTE_A}},
      {"extra field on a note", R"({"notes":[{"id":"a","text":"x","pinned":false,"created_at":1,"updated_at":2,"more":0}]})",
       {NOTE_A}},
      {"trailing white space", "{\"notes\":[]} \n\t\r\n", {}},
  };
  for (const auto& c : cases) {
    put(file(), c.bytes);
    auto read = notes::load(file(), env.clock);
    EXPECT_EQ(read.loaded, Loaded::Read) << c.name;
    EXPECT_EQ(read.notes, c.expected) << c.name;
    // A store that was accepted must not leave a set-aside copy or any other file beside it.
    EXPECT_EQ(names_in(env.app_data), std::vector<std::string>{"notes.json"}) << c.name;
  }
}

// A file that does not read as a store is renamed, not deleted, so its bytes can still be
// recovered by hand. One bad note condemns the whole file: nothing is salvaged from the rest. Note
// that "[]" is damaged while "[[]]" is accepted, because the positional root must hold the list
// itself.
TEST_F(StoreTest, DamagedFilesAreSetAsideLoggedAndReadAsEmpty) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"empty file", ""},
      {"empty object", "{}"},
      {"empty array", "[]"},
      {"notes is an object", R"({"notes":{}})"},
      {"bare array of notes", "[" + NOTE_OBJECT + "]"},
      {"note lacking a field", R"({"notes":[{"id":"a","text":"x","pinned":false,"created_at":1}]})"},
      {"key given twice", R"({"notes":[],"notes":[]})"},
      {"field given twice", R"({"notes":[{"id":"a","id":"b","text":"x","pinned":false,"created_at":1,"updated_at":2}]})"},
      {"text after the root", R"({"notes":[]}x)"},
      {"not JSON", "note to self"},
  };
  for (const auto& [name, bytes] : cases) {
    // The fake clock stands still, so every case produces the same set-aside name; starting from a
    // fresh folder keeps one case's leftovers out of the next.
    std::filesystem::remove_all(env.app_data);
    std::filesystem::create_directories(env.app_data);
    put(file(), bytes);
    // A new sink for each case makes the count of exactly one record meaningful.
    logging::CaptureSink log;
    auto read = notes::load(file(), env.clock);
    EXPECT_EQ(read.loaded, Loaded::Empty) << name;
    EXPECT_TRUE(read.notes.empty()) << name;
    const auto aside = env.app_data / "notes.corrupt-1700000000.json";
    EXPECT_EQ(names_in(env.app_data), std::vector<std::string>{"notes.corrupt-1700000000.json"}) << name;
    EXPECT_EQ(get(aside), bytes) << name;
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << name;
    EXPECT_EQ(records[0].level, logging::Level::Error);
    EXPECT_EQ(records[0].target, "mirn_app_lib::notes");
    EXPECT_TRUE(records[0].message.starts_with(file().string() + " unreadable (")) << records[0].message;
    EXPECT_TRUE(records[0].message.ends_with("); kept as " + aside.string())) << records[0].message;
  }
}

// The string in place of the boolean makes parsing fail right at a value holding user text, where
// a parser's error message could easily quote it. The load must still log its one record, without
// that text.
TEST_F(StoreTest, TheUsersTextNeverReachesTheLog) {
  put(file(), R"({"notes":[{"id":"a","text":"my bank pin","pinned":"my bank pin","created_at":1,"updated_at":2}]})");
  logging::CaptureSink log;
  (void)notes::load(file(), env.clock);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_FALSE(log.contains("bank pin")) << log.records()[0].message;
}

// Removing the folder first shows that save creates it. The first note covers escapes and
// unescaped Thai text; the second covers how doubles are spelled, 0.5 and 1e20, beside whole
// values that keep their .0.
TEST_F(StoreTest, SaveWritesTheCompactDocumentByteForByte) {
  std::filesystem::remove_all(env.app_data);
  const std::vector<Note> list{
      {"0b8f7c4e-3a1d-4c2b-9e5f-6a7b8c9d0e1f", "ซื้อนม \"2\" ขวด\n\ttab\\", true, 1700000000123.0, 1700000000456.0},
      {"b", "", false, 0.5, 1e20},
  };
  ASSERT_TRUE(notes::save(file(), list));
  EXPECT_EQ(get(file()),
            R"({"notes":[{"id":"0b8f7c4e-3a1d-4c2b-9e5f-6a7b8c9d0e1f","text":"ซื้อนม \"2\" ขวด\n\ttab\\","pinned":true,)"
            R"("created_at":1700000000123.0,"updated_at":1700000000456.0},)"
            R"({"id":"b","text":"","pinned":false,"created_at":0.5,"updated_at":1e20}]})");
  // No temporary file may remain after a successful save.
  EXPECT_EQ(names_in(env.app_data), std::vector<std::string>{"notes.json"});
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits; what is left must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(notes::load(file(), env.clock).notes, list);
}

// A folder under the temporary file's name makes the save fail before the real file is replaced,
// so the old content has to be intact.
TEST_F(StoreTest, AFailedSaveLeavesTheStoreAsItWas) {
  put(file(), R"({"notes":[]})");
  std::filesystem::create_directory(env.app_data / "notes.json.tmp");
  auto saved = notes::save(file(), {NOTE_A});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "io");
  EXPECT_EQ(get(file()), R"({"notes":[]})");
}

TEST_F(StoreTest, AStoreTooLargeToReadBackIsNeverWritten) {
  put(file(), R"({"notes":[]})");
  Note huge = NOTE_A;
  // The text alone fills the read limit, so the JSON around it pushes the document over. Writing
  // it would produce a store that the next load could not read.
  huge.text.assign(fsutil::DEFAULT_READ_LIMIT, 'a');
  auto saved = notes::save(file(), {huge});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "io");
  EXPECT_EQ(get(file()), R"({"notes":[]})");
}

// The rename takes the folder's content along, so the file inside is still readable under the new
// name.
TEST_F(StoreTest, AFolderInTheFilesPlaceIsSetAsideWholeAndTheStoreStartsEmpty) {
  std::filesystem::create_directory(file());
  put(file() / "inside", "kept");
  auto read = notes::load(file(), env.clock);
  EXPECT_EQ(read.loaded, Loaded::Empty);
  EXPECT_TRUE(read.notes.empty());
  ASSERT_EQ(names_in(env.app_data).size(), 1u);
  const std::string kept = names_in(env.app_data).front();
  EXPECT_TRUE(kept.starts_with("notes.corrupt-")) << kept;
  EXPECT_EQ(get(env.app_data / kept / "inside"), "kept");
}

// Without a folder the error is the same "io" that a failed save gives.
TEST_F(StoreTest, PathNeedsTheAppDataFolder) {
  EXPECT_EQ(notes::path(std::nullopt), std::unexpected(std::string("io")));
  EXPECT_EQ(notes::path(env.app_data), env.app_data / "notes.json");
}

}  // namespace
