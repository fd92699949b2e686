// Every history command's answer, what it stores and what it announces, through the
// command bridge, over a real database file and a real settings store.

#include <fmt/format.h>

#include "bridge/dispatcher.hpp"
#include "commands/history/history_commands.hpp"
#include "managers/history/history_fixture.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using P = settings::RecordingRetentionPeriod;

// Pairs the outcome with the raw JSON text, so the byte-for-byte checks also cover key order and
// quoting.
struct Answer {
  bool resolved;
  std::string json;
  bool operator==(const Answer&) const = default;
};
// Lets the test framework print both sides of a failed comparison as readable text.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.resolved ? "resolve " : "reject ") << a.json;
}

const Answer NUL{true, "null"};

class HistoryCommandsTest : public ::testing::Test {
 protected:
  // The history folder is pointed at the settings folder before the manager is created, so the
  // database, the recordings and the settings file share one place. The manager gets the settings
  // through a callback, which is how a period changed by a command can reach it.
  void SetUp() override {
    env.app_data = settings_env.folder;
    manager = managers::history::HistoryManager::create(
                  env.app_data, {&env.clock, [this] { return settings_env.store.get_settings(); }, &env.events,
                                 [this] { return env.held; }})
                  .value();
    deps.emplace(commands::history::HistoryCommandDeps{
        manager,
        settings_env.store,
        [this] { ++discarded; },
        [this](std::int64_t id) -> std::expected<void, std::string> {
          // The id is noted before the refusal, so a test can check both that the request arrived
          // and which text the page received.
          retried.push_back(id);
          return std::unexpected(std::string("ไม่มีเสียงรอถอดสำหรับรายการนี้"));
        },
        [this](const std::string& text) -> std::expected<void, std::string> {
          // Noted before the empty check, so a refused empty text still shows up in the list.
          pasted.push_back(text);
          if (text.empty()) return std::unexpected(std::string("ยังไม่มีข้อความล่าสุด"));
          return {};
        },
        [this](std::int64_t id) { abandoned.push_back(id); },
    });
    commands::history::install_history_handlers(dispatcher, *deps);
  }

  Answer invoke(const std::string& name, const std::string& args = "{}") {
    auto answer = pages.invoke(name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? Answer{answer->first, answer->second} : Answer{false, "unanswered"};
  }

  // The two environments are declared before the manager because its callbacks refer to them.
  // Members are destroyed in reverse order, so they outlast it.
  settings_test::Env settings_env;
  history_test::Env env;
  std::shared_ptr<managers::history::HistoryManager> manager;
  test_support::PageDispatch pages;
  bridge::Dispatcher& dispatcher = pages.dispatcher;
  std::optional<commands::history::HistoryCommandDeps> deps;
  int discarded = 0;
  std::vector<std::int64_t> retried;
  std::vector<std::string> pasted;
  std::vector<std::int64_t> abandoned;
};

TEST_F(HistoryCommandsTest, PagesAndSearchAnswerTheRowsByteForByte) {
  ASSERT_TRUE(manager->save_entry("mirn-1772698020.wav", "ราคา 50% ลด", true, std::nullopt, std::nullopt));
  ASSERT_TRUE(manager->save_entry("mirn-1772698021.wav", "second", false, std::string("Second."), std::string("p")));
  // The timestamp does not come from the file name, which ends in 021 while the row says 020. The
  // title shows that moment in local time, with day and hour padded by a space: 1772698020 is
  // 08:07 UTC, so 3:07PM means a zone seven hours ahead.
  const std::string row2 =
      R"({"id":2,"file_name":"mirn-1772698021.wav","timestamp":1772698020,"saved":false,)"
      R"("title":"March  5, 2026 -  3:07PM","transcription_text":"second","post_processed_text":"Second.",)"
      R"("post_process_prompt":"p","post_process_requested":false})";
  // Newest rows come first. With two rows and a limit of 1, row 2 is returned and has_more tells
  // the page to ask again.
  EXPECT_EQ(invoke("get_history_entries", R"({"cursor":null,"limit":1})"),
            (Answer{true, R"({"entries":[)" + row2 + R"(],"has_more":true})"}));
  // The cursor is the id of the last row already shown and is itself excluded: cursor 2 continues
  // with row 1.
  EXPECT_EQ(invoke("get_history_entries", R"({"cursor":2,"limit":1})").json.substr(0, 19), R"({"entries":[{"id":1)");
  EXPECT_EQ(invoke("search_history_entries", R"({"query":" 50% "})").json.substr(0, 9), R"([{"id":1,)");
  EXPECT_EQ(invoke("search_history_entries", R"({"query":"second"})"), (Answer{true, "[" + row2 + "]"}));
  EXPECT_EQ(invoke("search_history_entries", R"({"query":"nothing"})"), (Answer{true, "[]"}));
  // The bridge refuses what is not a count or a row id before anything runs.
  for (const char* args :
       {R"({"limit":-1})", R"({"limit":1.5})", R"({"limit":"5"})", R"({"cursor":9223372036854775808})"}) {
    EXPECT_FALSE(invoke("get_history_entries", args).resolved) << args;
  }
  EXPECT_EQ(
      invoke("search_history_entries", "{}"),
      (Answer{
          false,
          R"("invalid args `query` for command `search_history_entries`: command search_history_entries missing required key query")"}));
}

TEST_F(HistoryCommandsTest, ToggleAnnouncesAndAMissingRowIsRefused) {
  ASSERT_TRUE(manager->save_entry("a.wav", "x", true, std::nullopt, std::nullopt));
  // Drops whatever saving the row announced, leaving the toggle's own event as the single expected
  // entry.
  env.events.sent.clear();
  EXPECT_EQ(invoke("toggle_history_entry_saved", R"({"id":1})"), NUL);
  EXPECT_EQ(env.events.sent, std::vector<std::string>{R"(history-update-payload {"action":"toggled","id":1})"});
  EXPECT_EQ(invoke("toggle_history_entry_saved", R"({"id":5})"), (Answer{false, R"("Query returned no rows")"}));
}

TEST_F(HistoryCommandsTest, WordFixReplacesTheShownText) {
  struct Row {
    const char* name;
    std::optional<std::string> polished;
    bool requested;
    std::string raw_after;
    std::optional<std::string> polished_after;
  } rows[] = {
      {"polished text replaced", std::string("Polished"), true, "raw", std::string("ใหม่")},
      {"requested without polish", std::nullopt, true, "raw", std::string("ใหม่")},
      {"empty polish still counts", std::string(""), false, "raw", std::string("ใหม่")},
      {"old row: raw text replaced", std::nullopt, false, "ใหม่", std::nullopt},
  };
  for (const auto& row : rows) {
    auto saved = manager->save_entry("a.wav", "raw", row.requested, row.polished, std::string("keep"));
    ASSERT_TRUE(saved);
    env.events.sent.clear();
    EXPECT_EQ(invoke("set_history_entry_text", fmt::format(R"({{"id":{},"text":"ใหม่"}})", saved->id)), NUL) << row.name;
    // The first dereference unwraps the lookup's result and the second the optional row inside it,
    // since a lookup can succeed without finding a row.
    auto after = **manager->get_entry_by_id(saved->id);
    EXPECT_EQ(after.transcription_text, row.raw_after) << row.name;
    EXPECT_EQ(after.post_processed_text, row.polished_after) << row.name;
    // The prompt must survive the edit in both columns' cases.
    EXPECT_EQ(after.post_process_prompt, "keep") << row.name;
    ASSERT_EQ(env.events.sent.size(), 1u) << row.name;
    EXPECT_TRUE(env.events.sent[0].contains(R"("action":"updated")")) << row.name;
  }
  EXPECT_EQ(invoke("set_history_entry_text", R"({"id":99,"text":"x"})"),
            (Answer{false, R"("History entry not found")"}));
}

TEST_F(HistoryCommandsTest, PasteTakesTheShownTextAndNeverAPartialRow) {
  // One row for each way of choosing the text: polished, polished but empty, a partial marked
  // through its prompt, and a prompt differing only in case, which does not count as the mark.
  auto polished = manager->save_entry("a.wav", "raw", true, std::string("Polished"), std::nullopt).value();
  auto empty = manager->save_entry("a.wav", "raw", true, std::string(""), std::nullopt).value();
  auto partial = manager->save_entry("a.wav", "half", true, std::nullopt, std::string("mirn:partial")).value();
  auto near = manager->save_entry("a.wav", "near", true, std::nullopt, std::string("MIRN:partial")).value();
  auto paste = [&](std::int64_t id) { return invoke("paste_history_entry", fmt::format(R"({{"id":{}}})", id)); };
  EXPECT_EQ(paste(polished.id), NUL);
  // An empty polished text is passed on as it is, with no fallback to "raw", and the paste
  // callback refuses it.
  EXPECT_EQ(paste(empty.id), (Answer{false, R"("ยังไม่มีข้อความล่าสุด")"}));
  EXPECT_EQ(paste(partial.id), (Answer{false, R"("ข้อความบางส่วนคัดลอกได้อย่างเดียว")"}));
  EXPECT_EQ(paste(near.id), NUL);
  EXPECT_EQ(paste(404), (Answer{false, R"("History entry not found")"}));
  // "half" is absent, so the partial row was turned away before the paste callback ran. "near" has
  // no polished text, so its raw text was used.
  EXPECT_EQ(pasted, (std::vector<std::string>{"Polished", "", "near"}));
}

TEST_F(HistoryCommandsTest, SwitchesStoreThePeriodAndApplyItAtOnce) {
  struct Row {
    const char* command;
    bool enabled;
    P before;
    P after;
    bool history_enabled_after;
    // Switching history on or off moves the longer periods here to seven days but leaves one day
    // alone. The day-only switch picks one day when on and seven days when off.
    bool old_row_stays;
  } rows[] = {
      {"set_history_enabled", false, P::Months3, P::Days7, false, false},
      {"set_history_enabled", true, P::Never, P::Days7, true, false},
      {"set_history_enabled", true, P::PreserveLimit, P::Days7, true, false},
      {"set_history_enabled", false, P::Day1, P::Day1, false, false},
      {"set_history_day_only", true, P::Months3, P::Day1, true, false},
      {"set_history_day_only", false, P::Months3, P::Days7, true, false},
      {"set_history_day_only", false, P::Never, P::Days7, true, true},
  };
  for (const auto& row : rows) {
    auto s = settings_env.store.get_settings();
    s.recording_retention_period = row.before;
    // Reset for each row, because an earlier row may have switched history off.
    s.history_enabled = true;
    settings_env.store.write_settings(s);
    // The age is given in seconds, 86'400 to a day. A row 40 days old would survive the
    // three-month period, so its removal proves that the new period was applied. A row three days
    // old lies inside seven days and stays.
    const auto id = env.insert(row.old_row_stays ? 3 * 86'400 : 40 * 86'400);
    EXPECT_EQ(invoke(row.command, fmt::format(R"({{"enabled":{}}})", row.enabled)), NUL) << row.command;
    auto after = settings_env.store.get_settings();
    EXPECT_EQ(after.recording_retention_period, row.after) << row.command << row.enabled;
    EXPECT_EQ(after.history_enabled, row.history_enabled_after) << row.command << row.enabled;
    EXPECT_EQ(bool(*manager->get_entry_by_id(id)), row.old_row_stays) << row.command << row.enabled;
  }
  // Two of the rows switch history off, and those account for both calls. Switching it on or
  // changing the day-only choice discards nothing.
  EXPECT_EQ(discarded, 2);
}

TEST_F(HistoryCommandsTest, ClearAndDeleteGoThroughTheQueueAndTheFiles) {
  env.touch_recording("mirn-1.wav");
  env.touch_recording("mirn-2.wav");
  env.insert(0, "done", true, "mirn-1.wav");
  // A row with no text yet, standing for a recording that still waits. Clearing has to pass over
  // it while removing the finished row and its file.
  const auto waiting = env.insert(0, "", false, "mirn-2.wav");
  EXPECT_EQ(invoke("clear_history"), NUL);
  EXPECT_EQ(env.ids(), std::vector<std::int64_t>{waiting});
  EXPECT_FALSE(env.recording_exists("mirn-1.wav"));
  EXPECT_TRUE(env.events.sent.empty());

  EXPECT_EQ(invoke("delete_history_entry", fmt::format(R"({{"id":{}}})", waiting)), NUL);
  // One entry after both commands: deleting a row tells the queue to give it up, while clearing
  // abandoned nothing.
  EXPECT_EQ(abandoned, std::vector<std::int64_t>{waiting});
  EXPECT_TRUE(env.ids().empty());
  EXPECT_FALSE(env.recording_exists("mirn-2.wav"));
}

TEST_F(HistoryCommandsTest, AudioPathAndRetryAnswers) {
  const std::string folder = (env.app_data / "recordings").string();
  // No such recording was created in this test, so the answer is built from the name and does not
  // require the file to exist.
  EXPECT_EQ(invoke("get_audio_file_path", R"({"fileName":"mirn-1.wav"})"),
            (Answer{true, "\"" + folder + "/mirn-1.wav\""}));
  // A way out of the folder, a subfolder, an upper-case extension and an empty name all get the
  // same refusal.
  for (const char* name : {"../history.wav", "a/b.wav", "x.WAV", ""}) {
    EXPECT_EQ(invoke("get_audio_file_path", fmt::format(R"({{"fileName":"{}"}})", name)),
              (Answer{false, R"("Invalid recording filename")"}))
        << name;
  }
  // This name has no slash and a lower-case extension; what sets it apart is being a symbolic link
  // that leads outside the recordings folder.
  std::filesystem::create_symlink("/etc/passwd", env.app_data / "recordings" / "link.wav");
  EXPECT_EQ(invoke("get_audio_file_path", R"({"fileName":"link.wav"})"),
            (Answer{false, R"("Invalid recording filename")"}));
  // The retry callback's refusal reaches the page word for word, without a prefix added by the
  // command.
  EXPECT_EQ(invoke("retry_history_entry_transcription", R"({"id":7})"),
            (Answer{false, R"("ไม่มีเสียงรอถอดสำหรับรายการนี้")"}));
  EXPECT_EQ(retried, std::vector<std::int64_t>{7});
}

}  // namespace
