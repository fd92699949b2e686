// What a capsule page that loads late reads of the events sent before it listened: the
// fewest events that rebuild the page, in the order to apply them; and, through the
// running app, that the read is answered in event order.
#include "overlay/page_state.hpp"

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"

namespace {

using Sent = std::vector<std::pair<std::string, std::string>>;

// Replays the events into a fresh PageState, so nothing carries over from one row to the next.
// Payloads are JSON text: an event without data carries the word null, and a string keeps its
// quotes.
std::string read_after(const Sent& sent) {
  overlay::PageState state;
  for (const auto& [name, payload] : sent) state.note(name, payload);
  return state.read_json();
}

// Rows are compared as exact text, so the order of the events counts as well as which ones remain.
// In the row about flags, the notice is sent before overlay-offline but read after it, and of its
// two texts only the later one is left.
TEST(OverlayPageState, KeepsWhatRebuildsThePage) {
  const std::string frame = R"({"visible":true,"seq":1})";
  struct Row {
    std::string what;
    Sent sent;
    std::string read;
  };
  const std::vector<Row> rows = {
      {"nothing yet", {}, R"({"events":[]})"},
      {"a streaming show under way: the last level and words only",
       {{"show-overlay", R"("streaming")"},
        {"recording-ready", "null"},
        {"mic-level", "[0.1]"},
        {"stream-text-event", R"({"committed":"a","tentative":""})"},
        {"mic-level", "[0.2]"},
        {"stream-text-event", R"({"committed":"a b","tentative":"c"})"}},
       R"({"events":[["show-overlay","streaming"],["recording-ready",null],["mic-level",[0.2]],)"
       R"(["stream-text-event",{"committed":"a b","tentative":"c"}]]})"},
      {"a show's later modes keep its words; every phase stays, for the last work kind",
       {{"show-overlay", R"("streaming")"},
        {"stream-phase-event", R"({"phase":"working","kind":"polishing"})"},
        {"stream-phase-event", R"({"phase":"working","kind":null})"},
        {"show-overlay", R"("transcribing")"},
        {"overlay-done", R"("a")"}},
       R"({"events":[["show-overlay","streaming"],["stream-phase-event",{"phase":"working","kind":"polishing"}],)"
       R"(["stream-phase-event",{"phase":"working","kind":null}],["show-overlay","transcribing"],)"
       R"(["overlay-done","a"]]})"},
      {"a hide ends the show; flags and the notice stay",
       {{"overlay-lock", "true"},
        {"overlay-notice", R"("old")"},
        {"overlay-notice", R"("new")"},
        {"show-overlay", R"("notice")"},
        {"overlay-offline", "false"},
        {"hide-overlay", "null"}},
       R"({"events":[["overlay-lock",true],["overlay-offline",false],["overlay-notice","new"]]})"},
      {"a copy offer sent before its show counts; a new recording starts afresh",
       {{"show-overlay", R"("recording")"},
        {"overlay-copy", R"(["x",true])"},
        {"show-overlay", R"("copy")"},
        {"show-overlay", R"("recording")"}},
       R"({"events":[["show-overlay","recording"]]})"},
      {"the pet's last frame after a hide; a show clears it",
       {{"pet-roam-render", frame}, {"show-overlay", R"("recording")"}, {"hide-overlay", "null"}},
       R"({"events":[]})"},
      {"the pet's last frame, without its looks and probes",
       {{"pet-roam-render", R"({"visible":false})"},
        {"pet-roam-render", frame},
        {"pet-roam-look", R"({"side":"left"})"},
        {"pet-summon-probe", "7"},
        {"theme-changed", R"("dark")"}},
       R"({"events":[["pet-roam-render",{"visible":true,"seq":1}]]})"},
  };
  for (const Row& row : rows) EXPECT_EQ(read_after(row.sent), row.read) << row.what;
}

// One show, 100 phases and one done make 102 events. The done takes one place of the limit, so
// MAX_SHOW_EVENTS - 1 phases are expected to remain. A limit raised above 101 needs more phases
// here, because the count cannot pass the 100 sent.
TEST(OverlayPageState, AShowKeepsItsNewestEventsWithinItsLimit) {
  Sent sent = {{"show-overlay", R"("streaming")"}};
  for (int i = 0; i < 100; ++i) sent.emplace_back("stream-phase-event", R"({"phase":"listening","kind":null})");
  sent.emplace_back("overlay-done", R"("end")");
  overlay::PageState state;
  for (const auto& [name, payload] : sent) state.note(name, payload);
  const std::string read = state.read_json();
  EXPECT_TRUE(read.ends_with(R"(["overlay-done","end"]]})")) << read;
  std::size_t count = 0;
  // The name stands once in such an event and not in its payload, so the occurrences found equal
  // the phases kept.
  for (auto at = read.find("stream-phase-event"); at != std::string::npos; at = read.find("stream-phase-event", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, overlay::PageState::MAX_SHOW_EVENTS - 1);
}

// Events queued from another thread while the page's read is answered on the main thread:
// exactly the events the answer counts reach the page before it, the rest after it.
TEST(OverlayPageState, TheReadIsAnsweredInEventOrder) {
  test_support::TempDir home;
  platform::sim::SimPlatform sim{home.path(), home.path() / "mirn"};
  framework::BuildOptions options;
  options.single_instance = false;
  framework::App app(sim.facilities(), options);
  ASSERT_TRUE(app.build());
  // Raised while the sender thread emits and read by the invoke handler while the loop runs, hence
  // atomic.
  std::atomic<int> noted{0};
  // Declared ahead of the observer, which captures it by reference, and filled in further down.
  // The queued calls refer to it too, so it has to outlive the loop's run.
  std::function<void()> ask;
  // The reads start with the first event handed over.
  app.add_emit_observer([&](const std::string&, const std::optional<std::string>&, const std::string&) {
    if (++noted == 1) sim.loop.queue([&] { ask(); });
  });
  std::vector<std::pair<int, std::size_t>> answers;  // (noted at the read, delivered before the answer)
  std::atomic<bool> done{false};
  std::thread sender;
  ask = [&] {
    sim.windows.invoke_as("recording_overlay", "get_overlay_state", "{}", [&](bool, const std::string& value) {
      // Pairs the count the handler answered with the number of events delivered when that answer
      // arrives. (5, 4) would mean that a counted event came after its answer, (5, 6) that an
      // uncounted one overtook it.
      answers.emplace_back(std::stoi(value), sim.windows.emitted().size());
      // The next read waits behind the events queued meanwhile.
      const bool seen_between = answers.back().second > answers.front().second;
      // Two hundred answers are not enough if no event fell between the first and the last: equal
      // pairs would then prove nothing about order. Queueing the next read returns to the loop
      // first instead of nesting the calls.
      if (answers.size() < 200 || !seen_between) return sim.loop.queue([&] { ask(); });
      done.store(true);
      app.exit(0);
    });
  };
  sim.loop.queue([&] {
    ASSERT_TRUE(sim.windows.create({.label = "recording_overlay"}));
    sender = std::thread([&] {
      // The done flag is the normal end; the bound stops the sender even if the reads never
      // finish.
      for (int i = 0; i < 1'000'000 && !done.load(); ++i) {
        (void)app.emit_to("recording_overlay", "mic-level", "[0.5]");
        std::this_thread::yield();
      }
    });
    // Replies with the number of events noted so far in place of a real page state, so an answer
    // itself tells what it has counted.
    app.set_invoke_handler([&](framework::Invoke invoke) {
      invoke.reply.resolve(std::to_string(noted.load()));
    });
    ask();
  });
  app.run(nullptr);
  // Set again in case the loop ended without the last read having set it; the join would otherwise
  // wait for the sender's whole run.
  done.store(true);
  if (sender.joinable()) sender.join();
  ASSERT_GE(answers.size(), 200u);
  for (const auto& [at_read, delivered] : answers) EXPECT_EQ(std::size_t(at_read), delivered);
  EXPECT_GT(answers.back().second, answers.front().second) << "no event came between the reads";
}

}  // namespace
