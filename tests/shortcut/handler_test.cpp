// Where a binding's press and release end up: the coordinator for the dictation keys, the
// binding's action otherwise; and a cancel press on the own engine's thread that must not
// wait for that thread.
#include <future>

#include <gtest/gtest.h>

#include "actions/fake_neighbours.hpp"
#include "rig.hpp"
#include "shortcut/install.hpp"

namespace {

using shortcut_test::Rig;

// The dictation context over the actions' fakes, with the shell's cancel also running a
// hook (the app's cancel unregisters the cancel key).
class CancelHookShell final : public actions::Shell {
 public:
  CancelHookShell(actions::Shell& inner, std::function<void()> hook) : inner_(inner), hook_(std::move(hook)) {}
  void emit(std::string_view event, std::string payload) override { inner_.emit(event, std::move(payload)); }
  std::optional<std::vector<float>> cancel_and_take_samples() override {
    hook_();
    return inner_.cancel_and_take_samples();
  }
  void run_on_main(std::function<void()> fn) override { inner_.run_on_main(std::move(fn)); }
  void show_main_window() override { inner_.show_main_window(); }
  std::string app_name() override { return inner_.app_name(); }
  bool accessibility_trusted() override { return inner_.accessibility_trusted(); }
  void record_event(telemetry::TelemetryEvent event) override { inner_.record_event(event); }
  void advance_learn_generation() override { inner_.advance_learn_generation(); }

 private:
  actions::Shell& inner_;
  std::function<void()> hook_;
};

struct Dictation {
  explicit Dictation(Rig& rig)
      : shell(harness.fakes, [&rig] { rig.shortcuts->unregister_cancel_shortcut(); }),
        shortcuts(shortcut::dictation_shortcuts(*rig.shortcuts)) {
    rig.context = [this] { return &ctx; };
  }
  actions_test::Harness harness;
  CancelHookShell shell;
  std::unique_ptr<actions::Shortcuts> shortcuts;
  actions::Context ctx{harness.clock,
                       [this] { return harness.settings; },
                       [this](std::function<void()> job) { harness.jobs.push_back(std::move(job)); },
                       shell,
                       *shortcuts,
                       harness.fakes,
                       harness.fakes,
                       harness.fakes,
                       harness.fakes,
                       harness.state};
};

TEST(Handler, RoutesEachBindingWhereItBelongs) {
  struct Row {
    const char* name;
    std::string id;
    bool pressed;
    bool recording;
    std::vector<std::string> journal;
    std::size_t jobs;
  } rows[] = {
      {"cancel pressed while recording", "cancel", true, true, {"cancel_and_take_samples"}, 0},
      {"cancel released", "cancel", false, true, {}, 0},
      {"cancel pressed while idle", "cancel", true, false, {}, 0},
      {"notes key released", "open_notes", false, false, {"run_on_main", "show_main_window", "emit navigate \"notes\""}, 0},
      {"paste-last key released while recording", "paste_last", false, true, {}, 1},
      {"an id no action serves", "nope", true, false, {}, 0},
  };
  for (const auto& row : rows) {
    Rig rig;
    Dictation dictation(rig);
    dictation.harness.fakes.recording = row.recording;
    rig.shortcuts->handle_shortcut_event(row.id, "k", row.pressed);
    EXPECT_EQ(dictation.harness.fakes.journal(), row.journal) << row.name;
    EXPECT_EQ(dictation.harness.jobs.size(), row.jobs) << row.name;
  }
}

TEST(Handler, DictationKeysGoToTheCoordinatorUnchanged) {
  for (const auto& [id, shortcut] : {std::pair<std::string, std::string>{"transcribe", "in-app"},
                                     {"transcribe_with_post_process", "f5"},
                                     {"command", "CMD + K"}}) {
    Rig rig;
    ASSERT_TRUE(rig.shortcuts->change_shortcut_activation_setting(settings::ShortcutActivation::PushToTalk));
    rig.shortcuts->handle_shortcut_event(id, shortcut, true);
    rig.shortcuts->handle_shortcut_event(id, shortcut, false);
    EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start " + id + " " + shortcut, "stop " + id}));
    rig.coordinator.reset();
    rig.shortcuts->handle_shortcut_event(id, shortcut, true);  // dropped with a warning
  }
}

// The cancel key, pressed on the own engine's manager thread, cancels the recording; the
// cancel's unregistration runs as a task, so the manager thread goes on serving requests.
TEST(Handler, ACancelPressOnTheManagerThreadDoesNotDeadlock) {
  Rig rig;
  Dictation dictation(rig);
  rig.shortcuts->initialize_shortcuts();
  dictation.harness.fakes.recording = true;
  rig.shortcuts->register_cancel_shortcut();
  rig.tasks.drain();
  EXPECT_TRUE(rig.secure.cancel_active.load());

  EXPECT_FALSE(rig.key("+escape"));
  rig.key("-escape");
  ASSERT_TRUE(shortcut_test::eventually([&] {
    auto journal = dictation.harness.fakes.journal();
    return std::ranges::find(journal, "cancel_and_take_samples") != journal.end();
  }));
  auto answered = std::make_shared<std::promise<std::string>>();
  auto state = rig.shortcuts->olvo_keys_state();
  // Joined once it answered: the engine's state it holds must go before the rig's event
  // hub, or the engine's key tap would be dropped against a hub that is gone. Left
  // behind only when stuck, where the test fails anyway.
  std::thread asker([state, answered] {
    settings::ShortcutBinding b;
    b.id = "probe";
    b.current_binding = "ctrl+option+j";
    auto done = state->request_register(b);
    answered->set_value(done ? "ok" : done.error());
  });
  state.reset();
  auto answer = answered->get_future();
  if (answer.wait_for(shortcut_test::FAILURE_BOUND) != std::future_status::ready) {
    asker.detach();
    FAIL() << "manager thread is stuck";
  }
  asker.join();
  EXPECT_EQ(answer.get(), "ok");
  rig.tasks.drain();
  EXPECT_FALSE(rig.secure.cancel_active.load());
  // The cancel key belongs to the frontmost application again.
  EXPECT_TRUE(rig.keys({"+escape", "-escape"}));
}

}  // namespace
