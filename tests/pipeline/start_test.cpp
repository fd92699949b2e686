// A pressed dictation key becoming the one live dictation: its record and generation, its
// capture journal (held by the queue), the recovery context of the previous one cleared,
// and a newer start or an abort ending it.
#include <gtest/gtest.h>

#include "pipeline/start.hpp"
#include "pipeline_fixture.hpp"
#include "queue/capture/capture.hpp"

namespace pipeline::testing {
namespace {

class StartTest : public PipelineTest {
 protected:
  ~StartTest() override {
    abort_live(*core_);
    // The sessions notice the abort after their grace and end; none may outlive the core.
    for (auto& result : results_) (void)result->recv();
  }

  // Starts a dictation and keeps the way to its session's end.
  std::uint64_t start_dictation() {
    start(*core_, nullptr, false);
    const std::uint64_t gen = state_.GEN.load();
    auto extras = core_->take_extras(gen);
    EXPECT_TRUE(extras);
    if (extras) results_.push_back(extras->result);
    return gen;
  }
  // The id of the journal the router holds; empty without one.
  std::string journal_id() {
    std::string id;
    router_.with_journal([&](queue::capture::Capture* journal) {
      if (journal) id = journal->id();
    });
    return id;
  }
  Flag live_abort_flag() {
    std::lock_guard lock(state_.live_mutex);
    return state_.LIVE ? state_.LIVE->abort : nullptr;
  }

  RecordingHost host_;
  std::unique_ptr<Core> core_ = make_core(&host_);
  std::vector<std::shared_ptr<utils::Receiver<SessionResult>>> results_;
};

TEST_F(StartTest, ADictationBecomesTheOneLiveRecordWithItsJournal) {
  state_.RECOVERY_CONTEXT = RecoveryContext{"sess-before", 3};
  const std::uint64_t first = start_dictation();
  EXPECT_EQ(first, 1U);
  EXPECT_TRUE(state_.is_live(first));
  EXPECT_FALSE(state_.RECOVERY_CONTEXT.has_value());
  const std::string journal = journal_id();
  ASSERT_TRUE(queue::valid_id(journal));
  EXPECT_TRUE(queue_.held(journal));  // the retry worker leaves the recording alone
  const Flag first_abort = live_abort_flag();
  ASSERT_TRUE(first_abort);

  // A newer dictation replaces it: the older one is told to stop, its journal goes.
  const std::uint64_t second = start_dictation();
  EXPECT_EQ(second, 2U);
  EXPECT_TRUE(first_abort->load());
  EXPECT_FALSE(state_.is_live(first));
  EXPECT_TRUE(state_.is_live(second));
  EXPECT_NE(journal_id(), journal);
  const Flag second_abort = live_abort_flag();

  // An abort ends the live one and throws its recording away.
  const std::string second_journal = journal_id();
  abort_live(*core_);
  EXPECT_TRUE(second_abort->load());
  EXPECT_FALSE(state_.is_live(second));
  EXPECT_TRUE(journal_id().empty());
  EXPECT_TRUE(host_.saw("abort generations"));
}

TEST_F(StartTest, WithHistoryOffNoJournalIsKept) {
  settings_.history_enabled = false;
  const std::uint64_t gen = start_dictation();
  EXPECT_TRUE(state_.is_live(gen));
  EXPECT_TRUE(journal_id().empty());
  EXPECT_EQ(queue_.recovery_status().active, 0U);
}

TEST_F(StartTest, WithoutAQueueFolderTheDictationGoesOnWithoutAJournal) {
  queue::Queue uninitialised{utils::real_clock()};
  Deps d = deps();
  auto core = std::make_unique<Core>(Deps{d.rt, d.clock, d.settings, d.api, uninitialised, d.router, d.history,
                                          d.frontmost_bundle_id, d.offline_now},
                                     &host_, state_);
  start(*core, nullptr, false);
  const std::uint64_t gen = state_.GEN.load();
  if (auto extras = core->take_extras(gen)) results_.push_back(extras->result);
  EXPECT_TRUE(state_.is_live(gen));
  EXPECT_TRUE(journal_id().empty());
  EXPECT_TRUE(logs_.contains("recording journal start failed: other error"));
  abort_live(*core);
  for (auto& result : results_) (void)result->recv();
  results_.clear();
}

}  // namespace
}  // namespace pipeline::testing
