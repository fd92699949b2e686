// The book of unsettled speech sessions: the file on disk, its damage and crash cases,
// and the late settle against the stand-in web service.
#include "api/unsettled.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "web_api_fixture.hpp"

namespace api::unsettled {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, the same as an empty file. Where the
// difference matters, a test has to check for existence as well.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes straight over the file, with no temporary and no rename, to plant damaged content. The
// folder must exist already.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class UnsettledBook : public api::testing::WebApiTest {
 protected:
  const fs::path& book_dir() const { return book_dir_.path(); }
  fs::path book() const { return book_dir() / "unsettled.json"; }
  // Gives 0 when there is no book, so a missing file cannot pass for one with mode 0600.
  unsigned mode() const {
    struct stat st {};
    if (::stat(book().c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
  }
  // The files that hold a set-aside book.
  std::vector<fs::path> set_aside() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(book_dir())) {
      if (entry.path().filename().string().starts_with("unsettled.corrupt-")) out.push_back(entry.path());
    }
    return out;
  }
};

TEST_F(UnsettledBook, PutGetAndRemoveKeepTheFileExact) {
  EXPECT_EQ(book_.get("a"), std::nullopt);
  EXPECT_TRUE(book_.all().empty());
  EXPECT_FALSE(fs::exists(book()));

  // Removing an unknown id from a book that does not exist still writes the file, as an empty
  // array.
  book_.remove("x");
  EXPECT_EQ(read_file(book()), "[]");
  EXPECT_EQ(mode(), 0600u);

  book_.put("a", 0);
  // The quote must be escaped in the file while the Thai letter stays as it is, and both must come
  // back unchanged.
  book_.put("b\"ข", 0);
  // A put for a known id replaces its row and moves it to the end: a, b becomes b, a with the new
  // length.
  book_.put("a", 1500);
  EXPECT_EQ(read_file(book()), R"([{"session_id":"b\"ข","audio_ms":0},{"session_id":"a","audio_ms":1500}])");
  EXPECT_EQ(book_.all(), (std::vector<Row>{{"b\"ข", 0}, {"a", 1500}}));
  EXPECT_EQ(book_.get("a"), (Row{"a", 1500}));
  // Ids are matched by exact case.
  EXPECT_EQ(book_.get("A"), std::nullopt);

  book_.remove("b\"ข");
  EXPECT_EQ(read_file(book()), R"([{"session_id":"a","audio_ms":1500}])");
  EXPECT_EQ(mode(), 0600u);
  EXPECT_TRUE(set_aside().empty());
  EXPECT_EQ(logs_.count("unsettled"), 0u);
}

TEST_F(UnsettledBook, ABookThatDoesNotReadIsSetAsideLoggedAndReadAsEmpty) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<Row> rows;  // what reads back; damaged books read empty and are set aside
    bool damaged;
  };
  // Damage is judged for the whole book: one bad row costs all rows, while an extra key costs
  // nothing. An empty file is damaged too, although a missing one is simply an empty book.
  const Case cases[] = {
      {"extra keys are ignored", R"([{"session_id":"a","audio_ms":5,"extra":true}])", {{"a", 5}}, false},
      {"white space around", " [ ]\n", {}, false},
      {"a row without audio_ms", R"([{"session_id":"a"}])", {}, true},
      {"a key given twice", R"([{"session_id":"a","session_id":"b","audio_ms":1}])", {}, true},
      {"a negative length", R"([{"session_id":"a","audio_ms":-1}])", {}, true},
      {"text after the array", R"([{"session_id":"a","audio_ms":1}] x)", {}, true},
      {"not an array", R"({"session_id":"a","audio_ms":1})", {}, true},
      {"cut short", R"([{"session_id":"a","aud)", {}, true},
      {"empty", "", {}, true},
  };
  for (const auto& c : cases) {
    // Clears the folder and the log, so the counts of set-aside files and messages below belong to
    // this case alone.
    for (const auto& entry : fs::directory_iterator(book_dir())) fs::remove_all(entry.path());
    logs_.clear();
    write_file(book(), c.content);

    // The read itself moves a damaged book aside, so the folder is listed after it.
    EXPECT_EQ(book_.all(), c.rows) << c.name;
    const auto aside = set_aside();
    if (!c.damaged) {
      EXPECT_TRUE(aside.empty()) << c.name;
      // A good book is not rewritten by a read; even its white space stays.
      EXPECT_EQ(read_file(book()), c.content) << c.name;
    } else {
      ASSERT_EQ(aside.size(), 1u) << c.name;
      EXPECT_EQ(read_file(aside[0]), c.content) << c.name;
      EXPECT_FALSE(fs::exists(book())) << c.name;
      EXPECT_EQ(
          logs_.count("unsettled store is damaged; kept as " + aside[0].filename().string() + " and starting empty"),
          1u)
          << c.name;
    }
    // The next write keeps only what read, in the written form.
    book_.put("n", 7);
    // Each row that read is followed by a comma, which fits because the row for n always comes
    // last. The ids are pasted in without escaping, so a case with rows must use plain ones. The
    // first case gives a with 5, then n with 7; a damaged case gives n alone.
    std::string expected = "[";
    for (const auto& row : c.rows) {
      expected += R"({"session_id":")" + row.session_id + R"(","audio_ms":)" + std::to_string(row.audio_ms) + "},";
    }
    expected += R"({"session_id":"n","audio_ms":7}])";
    EXPECT_EQ(read_file(book()), expected) << c.name;
  }
}

TEST_F(UnsettledBook, APutOverADamagedBookSetsItAsideFirst) {
  write_file(book(), "[{");
  // No read comes before this put, so the put has to find the damage itself. Writing at once would
  // destroy the old bytes, which are expected in the set-aside file.
  book_.put("b", 0);
  EXPECT_EQ(read_file(book()), R"([{"session_id":"b","audio_ms":0}])");
  const auto aside = set_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), "[{");
  EXPECT_EQ(logs_.count("unsettled store is damaged; kept as "), 1u);
}

TEST_F(UnsettledBook, AWriteCutShortByACrashLeavesTheWholeBook) {
  // A crash in the middle of a write leaves its temporary beside the book it was replacing.
  book_.put("a", 100);
  book_.put("b", 200);
  // The leftover holds rows cut off in the middle. It must neither be read as the book, nor block
  // the next put, nor be counted as a damaged book.
  const fs::path stale = book_dir() / ".unsettled.json.0123456789abcdef.tmp";
  write_file(stale, R"([{"session_id":"a","audio_ms":100},{"session_id":"b","au)");

  EXPECT_EQ(book_.all(), (std::vector<Row>{{"a", 100}, {"b", 200}}));
  book_.put("c", 300);
  EXPECT_EQ(
      read_file(book()),
      R"([{"session_id":"a","audio_ms":100},{"session_id":"b","audio_ms":200},{"session_id":"c","audio_ms":300}])");
  EXPECT_EQ(mode(), 0600u);
  EXPECT_TRUE(set_aside().empty());
}

// The book is replaced without a disk sync: what a put wrote must still be there when the
// process is killed the moment the put returns.
TEST(UnsettledBookKilled, APutThatReturnedOutlivesTheProcessKilledRightAfter) {
  // Every step builds a new Book on the same folder, so the rows checked at the end come from disk
  // and not from the memory of an earlier instance.
  test_support::TempDir dir;
  Book(dir.path()).put("a", 100);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // SIGKILL ends the child without destructors or buffer flushes, so nothing after put can finish
  // the write. The _exit behind it keeps the child from running on into the test runner if the
  // signal should fail.
  if (child == 0) {
    Book book(dir.path());
    book.put("b", 200);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  // Waiting makes sure the file is read after the child is gone. The check for SIGKILL shows that
  // the child got past its put and did not end in some other way.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(read_file(dir.path() / "unsettled.json"),
            R"([{"session_id":"a","audio_ms":100},{"session_id":"b","audio_ms":200}])");
  EXPECT_EQ(Book(dir.path()).all(), (std::vector<Row>{{"a", 100}, {"b", 200}}));
}

TEST_F(UnsettledBook, AFileThatCannotBeReadIsNeverWrittenOver) {
  // A folder in place of the book gives a path that exists but cannot be read as a file. That is
  // not treated as damage, so it is not set aside; put and remove each fail and log once, which
  // makes the two messages.
  fs::create_directory(book());
  EXPECT_TRUE(book_.all().empty());
  book_.put("a", 1);
  book_.remove("a");
  EXPECT_TRUE(fs::is_directory(book()));
  EXPECT_EQ(logs_.count("unsettled store write failed: "), 2u);
  EXPECT_TRUE(set_aside().empty());
}

TEST_F(UnsettledBook, LateSettleClosesLeftoversAndKeepsWhatFailed) {
  book_.put("a", 0);
  book_.put("b", 700'000);
  book_.put("queued", 100);
  book_.put("c", 5);
  book_.put("d", 9);
  // The answers are used in book order with queued left out: a is accepted, b is unknown to the
  // service, c meets a server error, and d gets an empty body.
  web_.push("POST", "/api/stt/settle", {.body = "{}"});
  web_.push("POST", "/api/stt/settle", {.status = 404, .body = R"({"error":"unknown_session"})"});
  web_.push("POST", "/api/stt/settle", {.status = 500, .body = R"({"error":"server_down"})"});
  web_.push("POST", "/api/stt/settle", {.body = ""});

  auto api = registered_api();
  // The ids in the list are left alone, so queued is neither sent nor removed.
  run(settle_late(*api, {"queued"}));

  // The length sent is capped: b was stored with 700000 and goes out as 600000. The failure of c
  // does not stop d from being tried.
  EXPECT_EQ(bodies("/api/stt/settle"), (std::vector<std::string>{
                                           R"({"audio_ms":0,"reason":"late","session_id":"a"})",
                                           R"({"audio_ms":600000,"reason":"late","session_id":"b"})",
                                           R"({"audio_ms":5,"reason":"late","session_id":"c"})",
                                           R"({"audio_ms":9,"reason":"late","session_id":"d"})",
                                       }));
  // A session the service does not know has nothing left to settle, so the 404 removes b just as
  // success removes a and d. The 500 keeps c for another attempt.
  EXPECT_EQ(read_file(book()), R"([{"session_id":"queued","audio_ms":100},{"session_id":"c","audio_ms":5}])");
  EXPECT_EQ(logs_.count("late settle failed ("), 1u);
  EXPECT_EQ(logs_.count("late settle failed (500 server_down); keeping c"), 1u);

  // Without the service every row stays for the next attempt.
  auto offline = make_api("https://127.0.0.1:1");
  run(settle_late(*offline, {}));
  EXPECT_EQ(read_file(book()), R"([{"session_id":"queued","audio_ms":100},{"session_id":"c","audio_ms":5}])");
  EXPECT_EQ(logs_.count("late settle failed (network); keeping queued"), 1u);
  EXPECT_EQ(logs_.count("late settle failed (network); keeping c"), 1u);
}

TEST_F(UnsettledBook, TooManyOpenSessionsIsAnsweredBySettlingLeftoversAndAskingOnceMore) {
  book_.put("old", 3000);
  book_.put("queued", 0);
  auto api = registered_api();

  // The row goes into the book before the session is asked for, so a crash between the two steps
  // still leaves something to settle.
  book_.put("n1", 0);
  web_.push("POST", "/api/stt/session", {.status = 429, .body = R"({"error":"too_many_open_sessions"})"});
  auto refused = run(api->stt_session({.session_id = "n1"}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is(429, "too_many_open_sessions"));

  // The refused session was never opened. Its row has to go before the late settle, which would
  // otherwise send a settle for n1 as well.
  book_.remove("n1");
  run(settle_late(*api, {"queued"}));
  book_.put("n2", 0);
  // The second request is made by the test acting as the caller, under a new id; stt_session does
  // not repeat a refused request, as the two recorded bodies below show.
  auto grant = run(api->stt_session({.session_id = "n2"}));
  ASSERT_TRUE(grant.has_value()) << grant.error().to_string();

  EXPECT_EQ(bodies("/api/stt/settle"),
            std::vector<std::string>{R"({"audio_ms":3000,"reason":"late","session_id":"old"})"});
  EXPECT_EQ(bodies("/api/stt/session"),
            (std::vector<std::string>{R"({"operation_id":null,"retry_of":null,"session_id":"n1"})",
                                      R"({"operation_id":null,"retry_of":null,"session_id":"n2"})"}));
  // The row of the open session stays in the book beside the queued one, since neither has been
  // settled yet.
  EXPECT_EQ(book_.all(), (std::vector<Row>{{"queued", 0}, {"n2", 0}}));
}

}  // namespace
}  // namespace api::unsettled
