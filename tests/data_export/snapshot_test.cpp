// Gathering the export's data from the real store files and history database: what is
// taken, every limit, and the files the export refuses to read.
#include <gtest/gtest.h>

#include <string>

#include "data_export/snapshot.hpp"
#include "export_fixture.hpp"

namespace {

using data_export::ArchiveWord;
using data_export::load_snapshot;
using export_test::Fixture;
using export_test::note_json;
using export_test::write_file;

// n copies of a three-byte Thai letter: n characters, 3n bytes.
std::string thai(std::size_t n) {
  std::string out;
  // Three UTF-8 bytes make one character, so thai(20000) is 60,000 bytes. A limit counted in bytes
  // instead of characters would refuse rows that have to pass.
  for (std::size_t i = 0; i < n; ++i) out += "\xE0\xB8\x81";
  return out;
}

// Nothing is escaped, so a quote or backslash in either argument would break the JSON. The callers
// pass plain letters, digits and Thai text.
std::string snippet_json(const std::string& trigger, const std::string& text) {
  return R"({"trigger":")" + trigger + R"(","text":")" + text + R"("})";
}

TEST(ExportSnapshot, MissingFilesGiveEmptyListsAndHistoryOnlyWhenAsked) {
  Fixture f;
  auto without = load_snapshot(f.deps.sources, false);
  ASSERT_TRUE(without) << without.error();
  EXPECT_TRUE(without->notes.empty());
  EXPECT_TRUE(without->snippets.empty());
  // An absent value means history was not asked for. The second load below gets a present but
  // empty list, meaning it was asked for and there were no rows.
  EXPECT_FALSE(without->history.has_value());
  auto with = load_snapshot(f.deps.sources, true);
  ASSERT_TRUE(with) << with.error();
  ASSERT_TRUE(with->history.has_value());
  EXPECT_TRUE(with->history->empty());
  EXPECT_FALSE(with->history_has_more);
  // Reading creates nothing.
  EXPECT_TRUE(f.files_in(f.data).empty());
}

TEST(ExportSnapshot, TakesTheStoresInFileOrder) {
  Fixture f;
  // The ids are written out of alphabetical order, so a loader that sorted by id would fail the
  // checks below.
  f.notes({note_json("b", "second"), note_json("a", "first")});
  // The first snippet is in array form and the second in object form. Both have to be accepted
  // inside one list.
  write_file(f.data / "snippets.json", R"({"snippets":[["sig","Regards"],)" + snippet_json("addr", "Home") + "]}");
  f.dictionary = std::vector<ArchiveWord>{{"Mirn", {"mean", "myrn"}}};
  auto s = load_snapshot(f.deps.sources, false);
  ASSERT_TRUE(s) << s.error();
  ASSERT_EQ(s->notes.size(), 2u);
  EXPECT_EQ(s->notes[0].id, "b");
  EXPECT_EQ(s->notes[1].text, "first");
  // The number stays below 2^53, so a double holds it exactly and comparing for equality is sound.
  EXPECT_EQ(s->notes[1].created_at, 1765869114123.0);
  ASSERT_EQ(s->snippets.size(), 2u);
  EXPECT_EQ(s->snippets[0].trigger, "sig");
  EXPECT_EQ(s->snippets[1].text, "Home");
  EXPECT_EQ(s->dictionary, f.dictionary);
}

// Most limits get a pair of rows, one at the limit and one just above it. A row fills a single
// source, so the error can come from nowhere else.
TEST(ExportSnapshot, LimitsAllowTheirValueAndRefuseOneMore) {
  struct Row {
    const char* name;
    std::vector<std::string> notes;
    std::vector<std::string> snippets;
    std::vector<ArchiveWord> words;
    std::string expected;  // "" = exported
  };
  // Every note gets its own id (n0, n1, ...), so the 101-note row can fail on the count but not on
  // a repeated id.
  auto many_notes = [](std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(note_json("n" + std::to_string(i), "x"));
    return out;
  };
  auto many_snippets = [](std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(snippet_json("t" + std::to_string(i), "x"));
    return out;
  };
  // The words are identical copies, so the 300-word row also shows that repeated terms are neither
  // refused nor a cause of failure.
  auto words = [](std::size_t n) { return std::vector<ArchiveWord>(n, ArchiveWord{"w", {}}); };
  std::vector<Row> rows = {
      {"100 notes", many_notes(100), {}, {}, ""},
      {"101 notes", many_notes(101), {}, {}, "tooLarge"},
      {"100 snippets", {}, many_snippets(100), {}, ""},
      {"101 snippets", {}, many_snippets(101), {}, "tooLarge"},
      {"300 words", {}, {}, words(300), ""},
      {"301 words", {}, {}, words(301), "tooLarge"},
      {"note text of 20000 Thai characters", {note_json("a", thai(20000))}, {}, {}, ""},
      {"note text of 20001 characters", {note_json("a", thai(20000) + "x")}, {}, {}, "tooLarge"},
      {"note id of 128 characters", {note_json(std::string(128, 'i'), "x")}, {}, {}, ""},
      {"note id of 129 characters", {note_json(std::string(129, 'i'), "x")}, {}, {}, "tooLarge"},
      {"trigger of 60 characters", {}, {snippet_json(thai(60), "x")}, {}, ""},
      {"trigger of 61 characters", {}, {snippet_json(thai(61), "x")}, {}, "tooLarge"},
      {"snippet text of 4001 characters", {}, {snippet_json("t", std::string(4001, 'x'))}, {}, "tooLarge"},
      {"term of 65 characters", {}, {}, {{std::string(65, 't'), {}}}, "tooLarge"},
      {"10 heard", {}, {}, {{"t", std::vector<std::string>(10, "h")}}, ""},
      {"11 heard", {}, {}, {{"t", std::vector<std::string>(11, "h")}}, "tooLarge"},
      {"heard of 64 characters", {}, {}, {{"t", {thai(64)}}}, ""},
      {"heard of 65 characters", {}, {}, {{"t", {thai(65)}}}, "tooLarge"},
  };
  for (const auto& row : rows) {
    Fixture f;
    // An empty list writes no file at all, and a missing store file loads as an empty list.
    if (!row.notes.empty()) f.notes(row.notes);
    std::string body;
    // The comma goes before every item but the first: two snippets a and b give "a,b", with no
    // trailing comma that would make the file invalid JSON.
    for (const auto& s : row.snippets) body += (body.empty() ? "" : ",") + s;
    if (!row.snippets.empty()) write_file(f.data / "snippets.json", R"({"snippets":[)" + body + "]}");
    // This is assigned even when the row has no words. An empty list is a dictionary without
    // entries, whereas a reset one makes the load fail with dictionaryUnavailable.
    f.dictionary = row.words;
    auto s = load_snapshot(f.deps.sources, false);
    // Success is mapped to the empty string, so one comparison covers both the accepted rows and
    // the exact error code of the refused ones.
    EXPECT_EQ(s ? std::string() : s.error(), row.expected) << row.name;
  }
}

TEST(ExportSnapshot, UnreadableStoreFilesFailAndStayWhereTheyAre) {
  struct Row {
    const char* name;
    std::string notes_bytes;
    std::string expected;
  };
  const std::string one = note_json("a", "x");
  // The empty notes object is 12 bytes long, so padding it with 12 * 1024 * 1024 - 12 spaces gives
  // exactly 12 MiB of valid JSON. The row above the limit is nothing but spaces, which is not JSON
  // either, yet it must report tooLarge: the size is judged before the content is parsed.
  std::vector<Row> rows = {
      {"not JSON", "{", "read"},
      {"no notes member", R"({"other":[]})", "read"},
      {"notes twice", R"({"notes":[],"notes":[]})", "read"},
      {"trailing text", R"({"notes":[]} x)", "read"},
      {"a note lacks a member", R"({"notes":[{"id":"a","text":"x","pinned":false,"created_at":1}]})", "read"},
      {"array form", "[[" + one + "]]", ""},
      {"unknown members ignored", R"({"v":2,"notes":[)" + one + "]}", ""},
      {"12 MiB exactly", R"({"notes":[]})" + std::string(12 * 1024 * 1024 - 12, ' '), ""},
      {"one byte above 12 MiB", std::string(12 * 1024 * 1024 + 1, ' '), "tooLarge"},
  };
  for (const auto& row : rows) {
    Fixture f;
    write_file(f.data / "notes.json", row.notes_bytes);
    auto s = load_snapshot(f.deps.sources, false);
    EXPECT_EQ(s ? std::string() : s.error(), row.expected) << row.name;
    // The size has to be unchanged whether the load succeeded or failed, which catches a loader
    // that empties or rewrites a file it cannot parse.
    EXPECT_EQ(export_test::read_file(f.data / "notes.json").size(), row.notes_bytes.size()) << row.name;
    // Exactly one name may remain, so a renamed original, a backup copy or a leftover temporary
    // file would all fail here.
    EXPECT_EQ(f.files_in(f.data), std::vector<std::string>{"notes.json"}) << row.name;
  }
}

TEST(ExportSnapshot, LinksFoldersAndMissingSourcesAreRefused) {
  {
    Fixture f;
    // The link's target is a valid, empty store, so the refusal must come from the link itself and
    // not from what it leads to.
    write_file(f.home.path() / "elsewhere.json", R"({"notes":[]})");
    std::filesystem::create_symlink(f.home.path() / "elsewhere.json", f.data / "notes.json");
    auto s = load_snapshot(f.deps.sources, false);
    EXPECT_EQ(export_test::code_of(s), "read") << "notes.json as a link";
  }
  {
    Fixture f;
    std::filesystem::create_directory(f.data / "snippets.json");
    EXPECT_EQ(export_test::code_of(load_snapshot(f.deps.sources, false)), "read") << "a folder as snippets.json";
  }
  {
    Fixture f;
    // The same folder is loaded twice: it is an error when history is requested and is ignored
    // when it is not, so a damaged database does not block an export without history.
    std::filesystem::create_directory(f.data / "history.db");
    EXPECT_EQ(export_test::code_of(load_snapshot(f.deps.sources, true)), "read") << "a folder as history.db";
    EXPECT_TRUE(load_snapshot(f.deps.sources, false)) << "history not asked for";
  }
  {
    Fixture f;
    // Two sources are broken at once. An answer of "read" would mean the notes were opened before
    // the dictionary was checked.
    f.notes({"oops"});
    f.dictionary.reset();
    // Checked before any file is read.
    EXPECT_EQ(export_test::code_of(load_snapshot(f.deps.sources, false)), "dictionaryUnavailable");
  }
  {
    Fixture f;
    // The source is replaced by one that reports no folder at all, which differs from an existing
    // but empty folder: that one loads as empty lists.
    f.deps.sources.app_data = [] { return std::optional<std::filesystem::path>(); };
    EXPECT_EQ(export_test::code_of(load_snapshot(f.deps.sources, false)), "read") << "no data folder";
  }
}

TEST(ExportSnapshot, HistoryIsTheNewestHundredRows) {
  struct Row {
    std::size_t rows;
    std::size_t exported;
    bool has_more;
  };
  // 100 rows are all exported with nothing left over. From 101 on the list stays at 100 and the
  // flag reports the rest, so the flag depends on a further row existing and not on the list being
  // full.
  for (auto row : {Row{0, 0, false}, Row{100, 100, false}, Row{101, 100, true}, Row{150, 100, true}}) {
    Fixture f;
    std::vector<export_test::HistoryRow> rows;
    // Timestamps rise with the insertion order, so the newest row is the last one inserted. The
    // other members keep the fixture's defaults.
    for (std::size_t i = 0; i < row.rows; ++i) rows.push_back({1000 + static_cast<std::int64_t>(i)});
    f.history(rows);
    auto s = load_snapshot(f.deps.sources, true);
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->history->size(), row.exported) << row.rows;
    EXPECT_EQ(s->history_has_more, row.has_more) << row.rows;
    // Calling front() on an empty vector is undefined, so the case without rows skips the check.
    if (row.exported > 0) {
      // The newest row comes first: with 150 rows the front must be 1000 + 150 - 1 = 1149.
      // Exporting the oldest hundred, or the right rows in ascending order, would fail.
      EXPECT_EQ(s->history->front().timestamp, 1000 + static_cast<std::int64_t>(row.rows) - 1) << row.rows;
    }
  }
}

TEST(ExportSnapshot, HistoryRowsKeepTheirValuesAndTextLimits) {
  Fixture f;
  f.history({{5, true, "raw", std::nullopt, false}, {6, false, "raw2", std::string("polished"), true}});
  auto s = load_snapshot(f.deps.sources, true);
  ASSERT_TRUE(s) << s.error();
  ASSERT_EQ(s->history->size(), 2u);
  // The row with timestamp 6 was inserted second but comes out first. The other row's absent
  // polished text has to stay absent and not turn into an empty string.
  EXPECT_EQ((*s->history)[0], (data_export::ArchiveHistory{6, false, "raw2", "polished", true}));
  EXPECT_EQ((*s->history)[1], (data_export::ArchiveHistory{5, true, "raw", std::nullopt, false}));

  struct Row {
    const char* name;
    std::vector<export_test::HistoryRow> rows;
    std::string expected;
  };
  // Raw and polished text have the same limit, counted in characters: the first row is 600,000
  // bytes and still passes.
  std::vector<Row> rows = {
      {"200000 characters", {{1, false, thai(200000)}}, ""},
      {"200001 characters", {{1, false, thai(200000) + "x"}}, "tooLarge"},
      {"polished text of 200001 characters", {{1, false, "x", std::string(200001, 'p')}}, "tooLarge"},
      // 30 rows of 600,000 bytes each pass the per-row limit but not the 16 MiB total.
      {"total above 16 MiB", std::vector<export_test::HistoryRow>(30, {1, false, thai(200000)}), "tooLarge"},
  };
  for (const auto& row : rows) {
    Fixture g;
    g.history(row.rows);
    auto t = load_snapshot(g.deps.sources, true);
    EXPECT_EQ(t ? std::string() : t.error(), row.expected) << row.name;
  }
}

TEST(ExportSnapshot, HistoryRowThatDoesNotConvertFailsWithRead) {
  Fixture f;
  f.history({{1}});
  {
    // The inner block closes this second connection before load_snapshot opens the database.
    auto db = sqlite::Database::open(f.data / "history.db", {});
    ASSERT_TRUE(db);
    // SQLite stores text that does not look like a number as it is, even in an integer column. The
    // update therefore succeeds, and the mismatch first shows when the row is read.
    ASSERT_TRUE(db->exec("UPDATE transcription_history SET timestamp = 'yesterday'"));
  }
  EXPECT_EQ(export_test::code_of(load_snapshot(f.deps.sources, true)), "read");
}

}  // namespace
