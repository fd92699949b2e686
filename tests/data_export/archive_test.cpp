// The archive's bytes and the fingerprint: a standard JSON library reads the file and
// writes it back identically, the header, the export time, and what the fingerprint
// covers.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "data_export/archive.hpp"
#include "export_fixture.hpp"

namespace {

using data_export::ArchiveHistory;
using data_export::ArchiveNote;
using data_export::ArchiveWord;
using data_export::ExportSnapshot;
using export_test::Fixture;

// Text that exercises every escaping rule and character width.
const std::string AWKWARD =
    "Thai \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5, emoji \xF0\x9F\x98\x80, "
    "quote \" backslash \\ slash / tab \t newline \n cr \r bell \x07 esc \x1b del \x7f "
    "line separator \xE2\x80\xA8 nul-free";

// Supplies both the round trip and the fingerprint test, which index into it: they need at least
// two notes, one snippet, one word and one history row.
ExportSnapshot rich_snapshot() {
  ExportSnapshot s;
  // The times are picked for how Python prints floats, since the round trip compares bytes: 1e16
  // has to appear as 1e+16, 1e-5 as 1e-05, -0.0 with its sign, and whole numbers with a trailing
  // .0.
  s.notes = {{"id-1", AWKWARD, true, 1765869114123.0, 1765869115000.0},
             {"id-2", "", false, 0.5, 1e16},
             {"id-3", "small", false, 1e-5, -0.0},
             {"id-4", "fraction", false, 1765869114123.25, 123456789012345.0}};
  s.snippets = {{"sig", AWKWARD}, {"\xE0\xB8\x81", ""}};
  s.dictionary = {{"Mirn", {"mean", "\xE0\xB8\xA1\xE0\xB8\xB5"}}, {"empty", {}}};
  // The second row holds broken UTF-8, a stray \xFF and a character cut short in the polished
  // text. The archive still has to be valid UTF-8, or the script's decode raises an error.
  s.history = std::vector<ArchiveHistory>{{1765869114, true, AWKWARD, std::nullopt, false},
                                          {-5, false, "bad bytes \xC3\x28 \xFF end", std::string("p\xE2\x80"), true}};
  s.history_has_more = true;
  return s;
}

// Python reads the file and writes it back with indent 2 and non-ASCII kept; 0 when the
// bytes are identical.
int python_round_trip(const std::filesystem::path& file) {
  // Any difference exits with 1 after printing the offset and the bytes around it. Input that is
  // not UTF-8 or not JSON raises an exception, which also ends Python with a non-zero status.
  const std::string script =
      "import json,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "again=json.dumps(json.loads(b.decode('utf-8')),indent=2,ensure_ascii=False).encode('utf-8')\n"
      "if again!=b:\n"
      "  i=next((k for k in range(min(len(b),len(again))) if b[k]!=again[k]),min(len(b),len(again)))\n"
      "  sys.stderr.write('differs at %d: %r / %r\\n'%(i,b[i-40:i+40],again[i-40:i+40]))\n"
      "  sys.exit(1)\n";
  const auto script_file = file.parent_path() / "round_trip.py";
  export_test::write_file(script_file, script);
  const std::string command = "python3 '" + script_file.string() + "' '" + file.string() + "'";
  // The result is 0 only if the shell ran and Python exited with 0, so a machine without python3
  // fails the test instead of skipping it.
  return std::system(command.c_str());
}

TEST(ExportArchive, PythonReadsItAndWritesTheSameBytesBack) {
  Fixture f;
  std::vector<ExportSnapshot> cases = {rich_snapshot(), ExportSnapshot{}};
  // An empty list here and no list in the next case cover both forms of history, [] and null.
  cases[1].history = std::vector<ArchiveHistory>{};
  cases.push_back(ExportSnapshot{});  // history not asked for: null
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto bytes = data_export::archive_bytes(cases[i], f.clock);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto file = f.home.path() / ("archive" + std::to_string(i) + ".json");
    export_test::write_file(file, *bytes);
    EXPECT_EQ(python_round_trip(file), 0) << "case " << i;
    EXPECT_NE(bytes->back(), '\n') << "case " << i;
  }
}

TEST(ExportArchive, HeaderThenDataInTheirOrder) {
  Fixture f;
  ExportSnapshot s;
  s.notes = {{"a", "x", false, 1765869114123.0, 1765869114123.0}};
  auto bytes = data_export::archive_bytes(s, f.clock);
  ASSERT_TRUE(bytes) << bytes.error();
  // Compared as text because parsing would hide what matters here: the order of the keys, the
  // two-space indent and the .0 on whole-number times. The export time is the fixture clock's
  // start, 1765869114 seconds.
  EXPECT_EQ(*bytes,
            "{\n"
            "  \"format\": \"mirn-local-archive\",\n"
            "  \"version\": 1,\n"
            "  \"exported_at\": \"2025-12-16T07:11:54+00:00\",\n"
            "  \"dictionary_source\": \"local-account-cache\",\n"
            "  \"history_limit\": 100,\n"
            "  \"data\": {\n"
            "    \"notes\": [\n"
            "      {\n"
            "        \"id\": \"a\",\n"
            "        \"text\": \"x\",\n"
            "        \"pinned\": false,\n"
            "        \"created_at\": 1765869114123.0,\n"
            "        \"updated_at\": 1765869114123.0\n"
            "      }\n"
            "    ],\n"
            "    \"snippets\": [],\n"
            "    \"dictionary\": [],\n"
            "    \"history\": null,\n"
            "    \"history_has_more\": false\n"
            "  }\n"
            "}");
}

TEST(ExportArchive, ExportTimeUsesTheFewestFractionDigitsThatHoldTheNanoseconds) {
  using std::chrono::nanoseconds;
  struct Row {
    std::int64_t nanos;
    const char* expected;
  };
  const std::int64_t base = 1'765'869'114'000'000'000;
  // Fraction digits come in groups of three: none for 0, three for 100'000'000 (.100, not .1), six
  // for 123'456'000, and nine as soon as single nanoseconds count, as for 1.
  for (auto row : {Row{0, "2025-12-16T07:11:54+00:00"}, Row{123'000'000, "2025-12-16T07:11:54.123+00:00"},
                   Row{100'000'000, "2025-12-16T07:11:54.100+00:00"},
                   Row{123'456'000, "2025-12-16T07:11:54.123456+00:00"},
                   Row{123'456'789, "2025-12-16T07:11:54.123456789+00:00"},
                   Row{1, "2025-12-16T07:11:54.000000001+00:00"}}) {
    // The rows with nine digits pass only if the clock's duration can hold single nanoseconds; a
    // coarser one would cut them off in this cast.
    const utils::Clock::WallTime at{std::chrono::duration_cast<utils::Clock::WallTime::duration>(nanoseconds(base + row.nanos))};
    EXPECT_EQ(data_export::rfc3339_utc(at), row.expected);
    Fixture f;
    f.clock.set_wall(at);
    auto bytes = data_export::archive_bytes(ExportSnapshot{}, f.clock);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(nlohmann::json::parse(*bytes)["exported_at"], row.expected);
  }
  EXPECT_EQ(data_export::suggested_file_name(utils::Clock::WallTime{std::chrono::seconds{1'765'869'114}}),
            "mirn-archive-20251216-071154.json");
}

TEST(ExportFingerprint, CoversTheDataNotTheExportTime) {
  Fixture f;
  const auto s = rich_snapshot();
  auto first = data_export::fingerprint(s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  auto archive_then = data_export::archive_bytes(s, f.clock);
  f.clock.advance(std::chrono::seconds(7));
  auto archive_now = data_export::archive_bytes(s, f.clock);
  // Taken again after the clock moved seven seconds, while the two archives around that move must
  // differ in exported_at and, once that key is erased, in nothing else.
  EXPECT_EQ(data_export::fingerprint(s), first);
  ASSERT_TRUE(archive_then && archive_now);
  auto a = nlohmann::json::parse(*archive_then);
  auto b = nlohmann::json::parse(*archive_now);
  EXPECT_NE(a["exported_at"], b["exported_at"]);
  a.erase("exported_at");
  b.erase("exported_at");
  EXPECT_EQ(a, b);

  struct Change {
    const char* name;
    std::function<void(ExportSnapshot&)> apply;
  };
  // Each entry alters one thing in a fresh copy and must really change it. That is why "has more"
  // and "history saved" set false, as rich_snapshot() has true there; setting the value already
  // present would leave the fingerprint equal and fail the row.
  std::vector<Change> changes = {
      {"note text", [](ExportSnapshot& x) { x.notes[0].text += "!"; }},
      {"note pinned", [](ExportSnapshot& x) { x.notes[1].pinned = true; }},
      {"note time", [](ExportSnapshot& x) { x.notes[0].updated_at += 1; }},
      {"snippet", [](ExportSnapshot& x) { x.snippets.pop_back(); }},
      {"heard", [](ExportSnapshot& x) { x.dictionary[0].heard.push_back("x"); }},
      {"history row", [](ExportSnapshot& x) { x.history->pop_back(); }},
      {"history saved", [](ExportSnapshot& x) { (*x.history)[0].saved = false; }},
      {"has more", [](ExportSnapshot& x) { x.history_has_more = false; }},
      {"history not asked", [](ExportSnapshot& x) { x.history.reset(); }},
  };
  for (const auto& change : changes) {
    auto changed = s;
    change.apply(changed);
    EXPECT_NE(data_export::fingerprint(changed), first) << change.name;
  }
  // No history and an empty history are different exports.
  ExportSnapshot none;
  ExportSnapshot empty;
  empty.history = std::vector<ArchiveHistory>{};
  // The first is written as null and the second as [], so the fingerprint has to keep them apart
  // even though neither holds a row.
  EXPECT_NE(data_export::fingerprint(none), data_export::fingerprint(empty));
}

TEST(ExportArchive, RefusesToGrowPastSixteenMebibytes) {
  Fixture f;
  ExportSnapshot s;
  // 100 rows of 180,000 bytes: 18 MB of text in the archive.
  s.history = std::vector<ArchiveHistory>(100, ArchiveHistory{1, false, std::string(180000, 'x'), std::nullopt, false});
  // The text alone is 100 * 180,000 = 18,000,000 bytes, over the limit of 16 * 1024 * 1024 =
  // 16,777,216. The fingerprint refuses the same data with the same code.
  EXPECT_EQ(export_test::code_of(data_export::archive_bytes(s, f.clock)), "tooLarge");
  EXPECT_EQ(export_test::code_of(data_export::fingerprint(s)), "tooLarge");
  // Escaping counts: 50,000 control characters take six bytes each.
  ExportSnapshot escaped;
  escaped.history = std::vector<ArchiveHistory>(60, ArchiveHistory{1, false, std::string(50000, '\x01'), std::nullopt, false});
  EXPECT_EQ(export_test::code_of(data_export::archive_bytes(escaped, f.clock)), "tooLarge");
}

}  // namespace
