// Preview and save as the export panel drives them: the fingerprint check, one save at a
// time, the save panel's request and answers, and a file that never replaces another.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "data_export/commands.hpp"
#include "data_export/export.hpp"
#include "data_export/file_io.hpp"
#include "export_fixture.hpp"
#include "support/page_invoke.hpp"

namespace {

using data_export::build_preview;
using data_export::DataExportOutcome;
using data_export::save_archive;
using export_test::Fixture;
using export_test::note_json;
using export_test::read_file;
using platform::SaveCancelled;
using platform::SaveLocation;
using platform::SavePath;

// Folds the error code and the outcome into one word, so a table row can hold either kind of
// result as plain text.
std::string outcome_text(const data_export::Coded<DataExportOutcome>& outcome) {
  if (!outcome) return outcome.error();
  return *outcome == DataExportOutcome::Saved ? "saved" : "cancelled";
}

unsigned mode_of(const std::filesystem::path& path) {
  // Zeroed first, so a failed stat yields mode 0 instead of whatever was on the stack.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Holds exactly one note, one word and one history row, which is where the counts of 1 in the
// preview come from. The base constructor has already made the data folder that notes() and
// history() write into.
struct Exports : Fixture {
  Exports() {
    notes({note_json("a", "first")});
    dictionary = std::vector<data_export::ArchiveWord>{{"Mirn", {"mean"}}};
    history({{100, true, "hello", std::nullopt, false}});
  }
  // Returns "" after a failed preview, with the failure recorded, so callers need no check of
  // their own.
  std::string previewed(bool include_history) {
    auto preview = build_preview(deps, include_history);
    EXPECT_TRUE(preview) << preview.error();
    return preview ? preview->fingerprint : std::string();
  }
  // Counts how often the save panel was asked for; 0 shows that a save stopped before reaching it.
  std::size_t panels() const { return dialog.requests().size(); }
};

TEST(DataExport, PreviewCountsWhatTheSaveWritesExactly) {
  Exports f;
  auto preview = build_preview(f.deps, true);
  ASSERT_TRUE(preview) << preview.error();
  // Compared as text, which fixes the key names and their order for the page. The fingerprint is
  // taken from the preview itself because only its presence matters here.
  EXPECT_EQ(data_export::to_json(*preview),
            R"({"fingerprint":")" + preview->fingerprint +
                R"(","notes":1,"snippets":0,"dictionary":1,"history":1,"includeHistory":true,"historyHasMore":false,"historyLimit":100})");
  auto without = build_preview(f.deps, false);
  ASSERT_TRUE(without);
  // The database still has its row; the count is 0 because history was not asked for.
  EXPECT_EQ(without->history, 0u);
  EXPECT_FALSE(without->include_history);

  const auto target = f.home.path() / "out" / "my archive.json";
  std::filesystem::create_directories(target.parent_path());
  // The answer is set beforehand because save_archive returns only once the panel has been
  // answered.
  f.dialog.answer(SavePath{target.string()});
  EXPECT_EQ(outcome_text(save_archive(f.deps, true, preview->fingerprint)), "saved");
  const auto bytes = read_file(target);
  EXPECT_TRUE(bytes.starts_with("{\n  \"format\": \"mirn-local-archive\",")) << bytes.substr(0, 60);
  auto archive = nlohmann::json::parse(bytes);
  EXPECT_EQ(archive["data"]["notes"][0]["text"], "first");
  EXPECT_EQ(archive["data"]["history"][0]["transcription_text"], "hello");
  // Only the owner may read or write the archive. The folder listing after it shows that no
  // temporary stays beside the file.
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(f.files_in(target.parent_path()), std::vector<std::string>{"my archive.json"});
  // The panel: one filter, the suggested name from the clock, the main window as parent.
  EXPECT_EQ(f.recorder.details("save_dialog.ask"),
            std::vector<std::string>{"mirn-archive-20251216-071154.json|Mirn JSON:json|main"});
}

TEST(DataExport, SaveRefusesDataThatNoLongerMatchesThePreview) {
  struct Row {
    const char* name;
    bool preview_history;
    bool save_history;
    std::function<std::string(const std::string&)> expected;  // the fingerprint sent
    std::function<void(Exports&)> meanwhile;
  };
  auto same = [](const std::string& p) { return p; };
  auto upper = [](std::string p) {
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
  };
  // The first three rows change the stored data after the preview, the fourth changes what is
  // asked for, and the last three send a damaged fingerprint: substr(1) leaves 63 of 64
  // characters, adding "0" makes 65, and the upper-case row shows that letter case counts.
  std::vector<Row> rows = {
      {"note edited", true, true, same, [](Exports& f) { f.notes({note_json("a", "edited")}); }},
      {"history row added", true, true, same, [](Exports& f) { f.history({{101}}); }},
      {"word added", false, false, same,
       [](Exports& f) { f.dictionary->push_back({"new", {}}); }},
      {"history flag differs", false, true, same, [](Exports&) {}},
      {"63 characters", true, true, [](const std::string& p) { return p.substr(1); }, [](Exports&) {}},
      {"65 characters", true, true, [](const std::string& p) { return p + "0"; }, [](Exports&) {}},
      {"upper case", true, true, upper, [](Exports&) {}},
  };
  for (const auto& row : rows) {
    Exports f;
    const auto print = f.previewed(row.preview_history);
    row.meanwhile(f);
    // No panel should open, yet an answer is ready: if the check let the save through, x.json
    // would be written and the expectations below would catch it.
    f.dialog.answer(SavePath{(f.home.path() / "x.json").string()});
    EXPECT_EQ(outcome_text(save_archive(f.deps, row.save_history, row.expected(print))), "changed") << row.name;
    EXPECT_EQ(f.panels(), 0u) << row.name;
    EXPECT_FALSE(std::filesystem::exists(f.home.path() / "x.json")) << row.name;
  }
}

TEST(DataExport, PanelAnswersAndChosenNames) {
  struct Row {
    const char* name;
    std::string file;  // under the home folder; "" for a non-path answer
    bool cancel;
    std::string expected;
  };
  // Only the last extension counts, in any letter case, so x.json.bak is refused and A.JSON is
  // accepted. A name that is nothing but .json is refused as well.
  std::vector<Row> rows = {
      {"upper-case extension", "A.JSON", false, "saved"},
      {"mixed-case extension", "b.Json", false, "saved"},
      {"text file", "notes.txt", false, "invalidPath"},
      {"no extension", "archive", false, "invalidPath"},
      {"dot file only", ".json", false, "invalidPath"},
      {"json inside the name", "x.json.bak", false, "invalidPath"},
      {"remote location", "", false, "invalidPath"},
      {"dismissed", "", true, "cancelled"},
  };
  for (const auto& row : rows) {
    Exports f;
    const auto print = f.previewed(false);
    // The row picks one of three answers: dismissed, a location that is not a local path, or a
    // path under the home folder.
    if (row.cancel) {
      f.dialog.answer(SaveCancelled{});
    } else if (row.file.empty()) {
      f.dialog.answer(SaveLocation{"sftp://host/archive.json"});
    } else {
      f.dialog.answer(SavePath{(f.home.path() / row.file).string()});
    }
    EXPECT_EQ(outcome_text(save_archive(f.deps, false, print)), row.expected) << row.name;
    // The test for an empty name is needed because joining "" to the home folder gives the folder
    // itself, which exists.
    const bool written = std::filesystem::exists(f.home.path() / row.file) && !row.file.empty();
    EXPECT_EQ(written, row.expected == "saved") << row.name;
    EXPECT_EQ(f.files_in(f.home.path()).size(), written ? 2u : 1u) << row.name;  // "data" and the archive
  }
}

TEST(DataExport, AnExistingFileIsNeverReplaced) {
  Exports f;
  // One fingerprint serves every row, because the targets lie outside the data folder and creating
  // them changes nothing the export reads.
  const auto print = f.previewed(true);
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  std::vector<Row> rows = {
      {"a file", [](const std::filesystem::path& p) { export_test::write_file(p, "keep me"); }},
      {"an empty file", [](const std::filesystem::path& p) { export_test::write_file(p, ""); }},
      {"a dangling link", [&](const std::filesystem::path& p) {
         // The link points to nothing, so a check that follows links would find the name free, and
         // writing through it would create "nowhere". The last expectation in the loop looks for
         // that file.
         std::filesystem::create_symlink(f.home.path() / "nowhere", p);
       }},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto dir = f.home.path() / ("d" + std::to_string(i));
    std::filesystem::create_directories(dir);
    const auto target = dir / "taken.json";
    rows[i].make(target);
    // Looks at the entry itself; following the link would report a missing file instead of a link.
    const auto before = std::filesystem::symlink_status(target).type();
    // This call does follow links, so the dangling link and the folder both get "" and only
    // regular files have their content compared.
    const auto content = std::filesystem::is_regular_file(target) ? read_file(target) : "";
    f.dialog.answer(SavePath{target.string()});
    EXPECT_EQ(outcome_text(save_archive(f.deps, true, print)), "exists") << rows[i].name;
    EXPECT_EQ(std::filesystem::symlink_status(target).type(), before) << rows[i].name;
    if (before == std::filesystem::file_type::regular) {
      EXPECT_EQ(read_file(target), content) << rows[i].name;
    }
    // Each row has its own folder, so a temporary left by the refused save would be a second name
    // here.
    EXPECT_EQ(f.files_in(dir), std::vector<std::string>{"taken.json"}) << rows[i].name;
    EXPECT_FALSE(std::filesystem::exists(f.home.path() / "nowhere")) << rows[i].name;
  }
}

TEST(DataExport, WritingFailuresLeaveNothingBehind) {
  Exports f;
  const auto print = f.previewed(false);
  struct Row {
    const char* name;
    std::string path;
    std::string expected;
  };
  const auto home = f.home.path().string();
  // Paths refused by their form answer invalidPath: relative, empty, or ending in a slash and so
  // without a file name. Well-formed paths the file system cannot take answer write, such as one
  // that treats the regular file notes.json as a folder.
  std::vector<Row> rows = {
      {"missing folder", home + "/no/such/dir/a.json", "write"},
      {"a file as folder", home + "/data/notes.json/a.json", "write"},
      {"relative", "relative/a.json", "invalidPath"},
      {"empty", "", "invalidPath"},
      {"trailing slash", home + "/a.json/", "invalidPath"},
  };
  for (const auto& row : rows) {
    f.dialog.answer(SavePath{row.path});
    EXPECT_EQ(outcome_text(save_archive(f.deps, false, print)), row.expected) << row.name;
  }
  EXPECT_EQ(f.files_in(f.home.path()), std::vector<std::string>{"data"});
  // The second row aimed below this folder, so a stray file from it would show in this list.
  EXPECT_EQ(f.files_in(f.data), (std::vector<std::string>{"history.db", "history.privacy-v1", "notes.json", "recordings"}));
  // A clock before the epoch cannot name the temporary.
  f.clock.set_wall(utils::Clock::WallTime{std::chrono::seconds{-5}});
  const auto target = f.home.path() / "a.json";
  EXPECT_EQ(export_test::code_of(data_export::file_io::write_archive(target, "{}", f.clock)), "write");
  // One byte over the limit, 16,777,217. The clock still stands before the epoch, so getting
  // tooLarge instead of write shows that the size is checked before the temporary is named.
  const std::string oversized(16 * 1024 * 1024 + 1, ' ');
  EXPECT_EQ(export_test::code_of(data_export::file_io::write_archive(target, oversized, f.clock)), "tooLarge");
}

TEST(DataExport, TemporaryNamesNeverRepeat) {
  Fixture f;
  auto first = data_export::file_io::temp_name(f.clock);
  // The clock has not moved, so process id and nanoseconds are the same in both names and the part
  // after the last dash has to tell them apart.
  auto second = data_export::file_io::temp_name(f.clock);
  ASSERT_TRUE(first && second);
  const std::string prefix = ".mirn-export-" + std::to_string(::getpid()) + "-1765869114000000000-";
  EXPECT_TRUE(first->starts_with(prefix)) << *first;
  EXPECT_TRUE(first->ends_with(".tmp")) << *first;
  EXPECT_NE(*first, *second);
}

TEST(DataExport, OneSaveAtATimeWhileItsPanelIsOpen) {
  Exports f;
  const auto print = f.previewed(false);
  f.dialog.hold(true);
  // Runs on its own thread because the held panel blocks it. A deferred launch would not start
  // until get(), and wait_open would never see a panel.
  auto first = std::async(std::launch::async, [&] { return save_archive(f.deps, false, print); });
  // Waiting for the panel makes sure the first save is under way; otherwise the second call could
  // get in first and not be busy.
  ASSERT_TRUE(f.dialog.wait_open(1));
  EXPECT_EQ(outcome_text(save_archive(f.deps, false, print)), "busy");
  // Previews go on while a save's panel is open.
  EXPECT_TRUE(build_preview(f.deps, false));
  f.dialog.answer(SaveCancelled{});
  EXPECT_EQ(outcome_text(first.get()), "cancelled");
  f.dialog.hold(false);
  f.dialog.answer(SavePath{(f.home.path() / "after.json").string()});
  // A cancelled save has to free the place for the next one, or this would answer busy.
  EXPECT_EQ(outcome_text(save_archive(f.deps, false, print)), "saved");
  // One panel for the cancelled save and one for the last; the busy call opened none.
  EXPECT_EQ(f.panels(), 2u);
}

TEST(DataExport, CommandsTakeCamelCaseArgumentsAndAnswerCodes) {
  Exports f;
  test_support::PageDispatch pages;
  // The commands hand their work to this function, and true tells them that the job was accepted.
  data_export::install_commands(pages.dispatcher, f.deps, [&pages](std::function<void()> job) {
    pages.later(std::move(job));
    return true;
  });
  auto invoke = [&](const std::string& name, const std::string& args) { return pages.answer(name, args); };
  auto preview = invoke("preview_data_export", R"({"includeHistory":false})");
  ASSERT_TRUE(preview.first) << preview.second;
  const auto print = nlohmann::json::parse(preview.second)["fingerprint"].get<std::string>();
  f.dialog.answer(SaveCancelled{});
  // Answers are JSON text, so a string arrives with its quotes. The flag in front tells success
  // from refusal, and a cancelled save counts as success.
  EXPECT_EQ(invoke("save_data_export", R"({"includeHistory":false,"expectedFingerprint":")" + print + "\"}"),
            (std::pair<bool, std::string>{true, "\"cancelled\""}));
  // The same fingerprint with history switched on no longer matches, so the answer is changed and
  // no panel answer has to be prepared.
  EXPECT_EQ(invoke("save_data_export", R"({"includeHistory":true,"expectedFingerprint":")" + print + "\"}"),
            (std::pair<bool, std::string>{false, "\"changed\""}));
  // No value stands for a dictionary that is not available, unlike the empty list a plain Fixture
  // starts with.
  f.dictionary.reset();
  EXPECT_EQ(invoke("preview_data_export", R"({"includeHistory":false})"),
            (std::pair<bool, std::string>{false, "\"dictionaryUnavailable\""}));
  EXPECT_FALSE(invoke("save_data_export", R"({"includeHistory":false})").first);

  // A job that cannot start answers the command's own code.
  test_support::PageDispatch stopping;
  data_export::install_commands(stopping.dispatcher, f.deps, [](std::function<void()>) { return false; });
  EXPECT_EQ(stopping.answer("preview_data_export", R"({"includeHistory":false})"),
            (std::pair<bool, std::string>{false, "\"read\""}));
  // The fingerprint "x" would otherwise give changed; write shows that the comparison was never
  // reached. The preview command answers read in the same situation.
  EXPECT_EQ(stopping.answer("save_data_export", R"({"includeHistory":false,"expectedFingerprint":"x"})"),
            (std::pair<bool, std::string>{false, "\"write\""}));
}

}  // namespace
