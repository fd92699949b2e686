// Bringing back a dictation cancelled with Esc, against the stand-in services over TLS with
// a real queue folder and history database: what the user sees, where the text ends up,
// and what stays in the retry queue for every way the undo can go.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "batch_fixture.hpp"
#include "pipeline/esc_undo.hpp"
#include "pipeline/notices.hpp"
#include "pipeline/texts.hpp"
#include "support/standins/speech/speech_standin.hpp"

namespace pipeline::testing {
namespace {

using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;

const std::string TEXT = "hello again";
const std::string MEANT_FOR = "com.example.editor";
const std::string FRONT_NOW = "com.example.chat";

class EscUndo;

struct Case {
  std::string name;
  // Scripts the services, the settings and the disk before the undo starts.
  std::function<void(EscUndo&)> arrange;
  // Runs while the speech-session request waits, with the queued item's id.
  std::function<void(EscUndo&, const std::string&)> meanwhile;
  std::vector<std::string> seen;      // what the user sees, in this order (other lines may come between)
  std::vector<std::string> not_seen;  // lines that must not appear
  std::size_t history_rows = 0;
  std::size_t queued = 0;   // items left in the retry queue
  bool still_held = false;  // an item the queue could not release stays held until a restart
};

class EscUndo : public BatchTest, public ::testing::WithParamInterface<Case> {
 public:
  void recognised(const std::string& text) {
    SpeechScript script;
    script.on_finalize = {SpeechAction::text(R"({"tokens":[{"text":")" + text +
                                             R"(","is_final":true},{"text":"<fin>","is_final":true}]})")};
    script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
    speech_ = std::make_unique<SpeechStandin>(script);
    grant_ = WebReply{.body = grant_json()};
  }
  void uploaded(const std::string& text) {
    grant_ = WebReply{.body = batch_grant("undo-1")};
    web_.push("POST", "/api/stt/upload/undo-1",
              WebReply{.body = nlohmann::json{{"raw_text", text}, {"audio_ms", 2'000}}.dump()});
  }
  void grant_refused() { grant_ = WebReply{.status = 503, .body = R"({"error":"unavailable"})"}; }
  void no_history() { history_ = nullptr; }
  void history_off() { settings_.history_enabled = false; }
  void queue_unusable() {
    // The folder is swapped for a link to another folder, which the queue refuses.
    const auto folder = *queue_.folder();
    std::filesystem::rename(folder, home_.path() / "elsewhere");
    std::filesystem::create_directory_symlink(home_.path() / "elsewhere", folder);
  }
  // A folder where the queue writes its temporary copy of a file, so the write fails.
  void block_write(const std::string& id, const std::string& suffix) {
    std::filesystem::create_directory(*queue_.folder() / (id + suffix));
  }
  void delete_item(const std::string& id) { queue_.delete_files_in(*queue_.folder(), id); }

  RecordingHost host;
  std::optional<WebReply> grant_;
};

TEST_P(EscUndo, BringsTheTextBackOrSaysWhyNot) {
  const Case& c = GetParam();
  recognised(TEXT);
  if (c.arrange) c.arrange(*this);
  if (grant_) {
    WebReply grant = *grant_;
    grant.gated = static_cast<bool>(c.meanwhile);
    web_.push("POST", "/api/stt/session", grant);
  }
  auto core = make_core(&host);
  // Two seconds kept from the cancelled dictation.
  std::thread undo([&] { run(esc_undo_transcription(*core, spoken(2), MEANT_FOR, FRONT_NOW)); });
  if (c.meanwhile) {
    const bool asked = web_.wait_for_requests("/api/stt/session", 1);
    auto items = queue_.list();
    if (asked && items.size() == 1) {
      c.meanwhile(*this, items[0].id);
    } else {
      ADD_FAILURE() << "the undo did not queue its audio before asking for a session";
    }
    web_.open_gate();
  }
  undo.join();

  const auto calls = host.calls();
  auto at = calls.begin();
  for (const auto& line : c.seen) {
    at = std::find(at, calls.end(), line);
    ASSERT_NE(at, calls.end()) << "missing or out of order: " << line << "\nall: " << ::testing::PrintToString(calls);
  }
  for (const auto& line : c.not_seen) EXPECT_FALSE(host.saw(line)) << line;
  if (history_) {
    EXPECT_EQ(rows().size(), c.history_rows);
  }
  auto left = queue_.list();
  EXPECT_EQ(left.size(), c.queued);
  for (const auto& item : left) EXPECT_EQ(queue_.held(item.id), c.still_held);
}

const std::string FEATURE = R"(overlay-feature "undo")";
const std::string DELIVER = "deliver " + TEXT + " to " + FRONT_NOW;
const std::string PASTED = "stats " + TEXT + " pasted";
std::string notice(std::string_view text) { return "notice " + std::string(text); }

std::vector<Case> cases() {
  return {
      {.name = "streamed_text_is_pasted_into_the_app_in_front",
       .seen = {"tray 0", FEATURE, DELIVER, "done " + TEXT + " +chip", PASTED},
       .history_rows = 1},
      {.name = "uploaded_text_is_pasted_too",
       .arrange = [](EscUndo& t) { t.uploaded(TEXT); },
       .seen = {"tray 0", FEATURE, DELIVER, "done " + TEXT + " +chip", PASTED},
       .history_rows = 1},
      {.name = "history_off_still_pastes_and_keeps_nothing",
       .arrange = [](EscUndo& t) { t.history_off(); },
       .seen = {FEATURE, DELIVER, PASTED}},
      {.name = "a_new_dictation_gets_the_text_on_the_clipboard_only",
       .arrange = [](EscUndo& t) { t.host.recording = true; },
       .seen = {"clipboard " + TEXT},
       .not_seen = {"tray 0", FEATURE, DELIVER, PASTED},
       .history_rows = 1},
      {.name = "text_into_the_apps_own_window_hides_the_capsule",
       .arrange = [](EscUndo& t) { t.host.outcome = Delivered::InApp; },
       .seen = {DELIVER, "hide"},
       .not_seen = {PASTED},
       .history_rows = 1},
      {.name = "audio_that_cannot_be_kept_is_not_sent",
       .arrange =
           [](EscUndo& t) {
             t.queue_unusable();
             t.grant_.reset();
           },
       .seen = {"tray 0", notice(texts::UNDO_NOT_KEPT)},
       .not_seen = {FEATURE}},
      {.name = "no_network_leaves_the_audio_for_the_retry_queue",
       .arrange = [](EscUndo& t) { t.grant_refused(); },
       .seen = {"tray 0", notice(texts::STT_FAILED)},
       .not_seen = {FEATURE},
       .queued = 1},
      {.name = "a_queue_that_cannot_take_it_back_says_so",
       .arrange = [](EscUndo& t) { t.grant_refused(); },
       .meanwhile = [](EscUndo& t, const std::string& id) { t.block_write(id, ".json.tmp"); },
       .seen = {notice(texts::UNDO_NOT_QUEUED)},
       .queued = 1,
       .still_held = true},
      {.name = "silence_shows_the_sessions_own_notice",
       .arrange = [](EscUndo& t) { t.uploaded(" "); },
       .seen = {notice(texts::NO_SPEECH)},
       .not_seen = {FEATURE}},
      {.name = "a_dictation_deleted_meanwhile_brings_nothing_back",
       .meanwhile = [](EscUndo& t, const std::string& id) { t.delete_item(id); },
       .seen = {notice(texts::UNDO_NO_TEXT)},
       .not_seen = {FEATURE}},
      {.name = "text_the_history_cannot_take_waits_in_the_queue",
       .arrange = [](EscUndo& t) { t.no_history(); },
       .seen = {FEATURE, DELIVER, "done " + TEXT + " +chip", PASTED},
       .queued = 1},
      {.name = "text_neither_history_nor_queue_can_take_is_pasted_with_a_warning",
       .arrange = [](EscUndo& t) { t.no_history(); },
       .meanwhile = [](EscUndo& t, const std::string& id) { t.block_write(id, ".result.json.tmp"); },
       .seen = {FEATURE, DELIVER, "copy notice " + std::string(texts::HISTORY_SAVE_FAILED) + " | " + TEXT, PASTED},
       .queued = 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, EscUndo, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace pipeline::testing
