// The live-text callback as the capsule and the history see it: the text event after
// every update, drafts only while the key is held, and the recovery context that tells
// the capture journal which session the recording belongs to.
#include "pipeline/live_text.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../managers/history/history_fixture.hpp"
#include "pipeline/live.hpp"
#include "stt/transcript.hpp"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

// A token message of the speech service: one final and one non-final token.
std::string message(const std::string& final_text, const std::string& tentative) {
  // The texts are pasted in without escaping, so callers must pass valid JSON string content; this
  // also lets a test write a JSON escape. An empty text leaves its token out: ("Hello", "") gives
  // one final token, and two empty texts give an empty token list.
  std::string out = R"({"tokens":[)";
  if (!final_text.empty()) out += R"({"text":")" + final_text + R"(","is_final":true})";
  if (!final_text.empty() && !tentative.empty()) out += ",";
  if (!tentative.empty()) out += R"({"text":")" + tentative + R"(","is_final":false})";
  return out + "]}";
}

// Holds one dictation's context and everything it points to. The context keeps raw pointers to the
// events, state and router beside it, so a copied or moved Fixture would still point into the old
// one. The environment comes first because the history and the router are built from it.
struct Fixture {
  history_test::Env env;
  std::shared_ptr<managers::history::HistoryManager> history = env.start();
  history_test::RecordingSink events;
  LiveState state;
  StreamRouter router{env.clock};
  LiveText ctx;

  explicit Fixture(bool with_app = true) {
    // Matches the generation given to the context below, so the run counts as the current
    // dictation until a test changes one of them.
    state.GEN.store(7);
    std::optional<draft::Env> where;
    // Without an app the checkpoint gets no draft environment, and the event sink and router stay
    // null. The callback must cope with all of these being absent.
    if (with_app) where = draft::Env{[] { return true; }, [h = history] { return h; }, &env.clock};
    ctx.abort = new_flag();
    ctx.key_up = std::make_shared<KeyUpSlot>();
    ctx.events = with_app ? &events : nullptr;
    ctx.checkpoint = std::make_shared<SharedCheckpoint>(draft::Checkpoint(where, "sess-9"));
    ctx.live = with_app;
    ctx.gen = 7;
    ctx.session_id = "sess-9";
    ctx.state = &state;
    ctx.router = with_app ? &router : nullptr;
  }
  std::vector<std::string> stream_texts() {
    std::vector<std::string> out;
    for (const auto& sent : events.sent) {
      // The prefix, with its trailing space, is 18 characters long, so the cut leaves just the
      // JSON payload.
      if (sent.starts_with("stream-text-event ")) out.push_back(sent.substr(18));
    }
    return out;
  }
  std::optional<std::string> draft_text() {
    auto ids = env.ids();
    if (ids.empty()) return std::nullopt;
    // The lookup result wraps an optional row, so both layers are checked before the text is read.
    // A failed lookup and a missing row both come back as nullopt, the same as no draft.
    auto row = history->get_entry_by_id(ids.back());
    return row && *row ? std::optional((*row)->transcription_text) : std::nullopt;
  }
};

TEST(LiveText, EveryUpdateReachesTheCapsuleWithTheCommittedTextTrimmedAtTheStart) {
  Fixture f;
  auto emit = emit_stream_text(f.ctx);
  stt::Transcript transcript;
  // The doubled backslash reaches the JSON parser as an escape for a no-break space, so trimming
  // has to cover more than ASCII blanks. Only the start of the committed text is trimmed: the
  // tentative " wor" keeps its space, and the later " world" joins on as "Hello world".
  ASSERT_TRUE(transcript.apply(message(" \\u00a0 Hello", " wor")));
  emit(transcript);
  ASSERT_TRUE(transcript.apply(message(" world", "")));
  emit(transcript);
  EXPECT_EQ(f.stream_texts(), (std::vector<std::string>{R"({"committed":"Hello","tentative":" wor"})",
                                                        R"({"committed":"Hello world","tentative":""})"}));
}

TEST(LiveText, DraftsAreSavedOnlyWhileTheKeyIsHeldAndNotAborted) {
  struct Case {
    std::string name;
    bool released = false;
    bool aborted = false;
    std::optional<std::string> draft;
  };
  const std::vector<Case> cases{
      {"held", false, false, "Hello wor"},
      {"released", true, false, std::nullopt},
      {"aborted", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The release or abort happens before the first update, so no earlier draft can exist in those
    // two cases.
    if (c.released) f.ctx.key_up->release("com.example.notes", f.env.clock.now());
    if (c.aborted) f.ctx.abort->store(true);
    auto emit = emit_stream_text(f.ctx);
    stt::Transcript transcript;
    // The saved draft joins both parts, "Hello" and " wor", into "Hello wor", although only the
    // first is final.
    ASSERT_TRUE(transcript.apply(message("Hello", " wor")));
    emit(transcript);
    EXPECT_EQ(f.draft_text(), c.draft) << c.name;
    // The capsule hears every update either way.
    EXPECT_EQ(f.stream_texts().size(), 1U) << c.name;
    // The recovery context names the session and its draft row only for a saved draft.
    if (c.draft) {
      ASSERT_TRUE(f.state.RECOVERY_CONTEXT) << c.name;
      EXPECT_EQ(f.state.RECOVERY_CONTEXT->session_id, "sess-9");
      EXPECT_EQ(f.state.RECOVERY_CONTEXT->row, f.env.ids().back());
    } else {
      EXPECT_FALSE(f.state.RECOVERY_CONTEXT) << c.name;
    }
  }
}

TEST(LiveText, AStaleOrStoredRunLeavesTheRecoveryContextAlone) {
  Fixture stale;
  // The context still carries generation 7, so it may no longer write the shared recovery context.
  // Its own draft row is saved all the same, as the last check shows.
  stale.state.GEN.store(8);  // a newer dictation started
  auto emit = emit_stream_text(stale.ctx);
  stt::Transcript transcript;
  ASSERT_TRUE(transcript.apply(message("Hi", "")));
  emit(transcript);
  EXPECT_FALSE(stale.state.RECOVERY_CONTEXT);
  EXPECT_EQ(stale.draft_text(), "Hi");

  Fixture stored(false);
  auto quiet = emit_stream_text(stored.ctx);
  // The transcript still holds "Hi" from above, so the silence comes from the missing app and not
  // from an empty text.
  quiet(transcript);
  EXPECT_FALSE(stored.state.RECOVERY_CONTEXT);
  EXPECT_TRUE(stored.events.sent.empty());
  EXPECT_TRUE(stored.env.ids().empty());
}

TEST(LiveText, ABusyRecoveryContextIsSkippedNotAwaited) {
  Fixture f;
  auto emit = emit_stream_text(f.ctx);
  stt::Transcript transcript;
  ASSERT_TRUE(transcript.apply(message("Hi", "")));
  {
    // The lock is held by the very thread that calls the callback. The callback may therefore only
    // try the lock; waiting for it would hang the test here.
    std::lock_guard finalize(f.state.recovery_mutex);  // a finalize holds it
    emit(transcript);
  }
  EXPECT_FALSE(f.state.RECOVERY_CONTEXT);
  EXPECT_EQ(f.stream_texts().size(), 1U);
}

}  // namespace
}  // namespace pipeline
