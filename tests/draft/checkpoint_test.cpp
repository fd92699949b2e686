// The live draft of a dictation as it lands in the real history database: at most once a
// second, never blank, never with history off, forced saves always, failures retried.
#include "draft/checkpoint.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../managers/history/history_fixture.hpp"
#include "logging/facility.hpp"

namespace draft {
namespace {

using namespace std::chrono_literals;

struct Step {
  std::chrono::milliseconds after;  // clock advance before the update
  std::string text;
  bool force = false;
};

struct Case {
  std::string name;
  bool history_enabled = true;
  bool has_app = true;
  std::vector<Step> steps;
  std::optional<std::string> stored;  // the draft row's text at the end; none: no row
};

TEST(DraftCheckpoint, SavesTheDraftAsOneRowAtMostOnceASecond) {
  const std::vector<Case> cases{
      {"first update saves at once, then once a second",
       true, true,
       {{0ms, "hello"}, {500ms, "hello wor"}, {499ms, "hello worl"}, {1ms, "hello world"}},
       "hello world"},
      {"updates within the second are skipped", true, true, {{0ms, "hello"}, {900ms, "hello there"}}, "hello"},
      {"a forced save writes within the second", true, true, {{0ms, "hello"}, {10ms, "hello there", true}},
       "hello there"},
      {"blank text saves nothing", true, true, {{0ms, " \n\t"}, {2s, "\u3000"}}, std::nullopt},
      {"blank text does not start the throttle", true, true, {{0ms, "  "}, {10ms, "hi"}}, "hi"},
      {"history off writes no row", false, true, {{0ms, "hello"}, {2s, "hello", true}}, std::nullopt},
      {"a run without the app writes no row", true, false, {{0ms, "hello", true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    history_test::Env env;
    auto history = env.start();
    ASSERT_TRUE(history);
    std::optional<Env> where;
    if (c.has_app) {
      where = Env{[&c] { return c.history_enabled; }, [history] { return history; }, &env.clock};
    }
    Checkpoint checkpoint(where, "sess-1");
    for (const auto& step : c.steps) {
      env.clock.advance(step.after);
      checkpoint.capture(step.text, step.force);
    }
    const auto ids = env.ids();
    if (!c.stored) {
      EXPECT_TRUE(ids.empty()) << c.name;
      EXPECT_EQ(checkpoint.row(), std::nullopt) << c.name;
      continue;
    }
    ASSERT_EQ(ids.size(), 1U) << c.name;
    EXPECT_EQ(checkpoint.row(), ids[0]) << c.name;
    auto row = history->get_entry_by_id(ids[0]);
    ASSERT_TRUE(row && *row) << c.name;
    EXPECT_EQ((*row)->transcription_text, *c.stored) << c.name;
    EXPECT_EQ((*row)->file_name, "draft-sess-1.txt") << c.name;
    EXPECT_EQ((*row)->post_process_prompt, std::optional<std::string>("mirn:recovery")) << c.name;
  }
}

TEST(DraftCheckpoint, AFailedSaveIsLoggedAndTriedAgainAsANewRow) {
  history_test::Env env;
  auto history = env.start();
  ASSERT_TRUE(history);
  logging::CaptureSink logs;
  // The first save meets a manager whose data folder is gone.
  auto broken = managers::history::HistoryManager::create(std::nullopt, env.deps());
  ASSERT_TRUE(broken);
  int calls = 0;
  Checkpoint checkpoint(Env{[] { return true; },
                            [&]() -> std::shared_ptr<managers::history::HistoryManager> {
                              return ++calls == 1 ? *broken : history;
                            },
                            &env.clock},
                        "sess-2");
  checkpoint.capture("first words", false);
  EXPECT_EQ(checkpoint.row(), std::nullopt);
  EXPECT_TRUE(env.ids().empty());
  bool warned = false;
  for (const auto& record : logs.records()) {
    warned |= record.message.starts_with("local transcript checkpoint could not be saved: ");
  }
  EXPECT_TRUE(warned);
  // No successful save yet, so the next update is not held back.
  env.clock.advance(10ms);
  checkpoint.capture("first words again", false);
  ASSERT_EQ(env.ids().size(), 1U);
  EXPECT_EQ(checkpoint.row(), env.ids()[0]);
}

}  // namespace
}  // namespace draft
