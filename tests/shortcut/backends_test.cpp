// The two backends on their own: the framework's validation and registration texts, the
// own engine's manager thread and its answers, and the shortcut text each hands on.
#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "rig.hpp"
#include "settings/binding.hpp"
#include "settings/enums.hpp"
#include "utils/clock.hpp"

namespace {

using settings::KeyboardImplementation;
using shortcut::framework_impl::validate;
using shortcut_test::Rig;

// Only the id and the text are filled in. The other fields keep what ShortcutBinding gives them,
// as the tests here compare nothing but these two.
settings::ShortcutBinding binding(const std::string& id, const std::string& text) {
  settings::ShortcutBinding b;
  b.id = id;
  b.current_binding = text;
  return b;
}

// Folds success and failure into one string, so a single comparison checks both that a call failed
// and with which words.
std::string outcome(const shortcut::Outcome& o) {
  return o ? "ok" : o.error();
}

TEST(FrameworkBackend, ValidatesWhatTheFacilityCanTake) {
  const std::string main_key =
      "The framework's global shortcuts must include a main key (letter, number, F-key, etc.) in addition to "
      "modifiers";
  // The rows also fix which refusal wins. "fn+space" has a main key and is still refused for fn,
  // and "option_right" counts as an unknown key, not as a lone modifier like "command". The parse
  // errors quote the text as it was given.
  const std::pair<const char*, std::string> rows[] = {
      {"ctrl+option+k", "ok"},
      {" CMD + Shift + K ", "ok"},
      {"  ", "Shortcut cannot be empty"},
      {"command", main_key},
      {"ctrl+shift", main_key},
      {"fn+space", "The 'fn' key is not supported by the framework's global shortcuts"},
      {"option_right", "Failed to parse shortcut 'option_right': unknown key: 'option_right'"},
      {"ctrl+", "Failed to parse shortcut 'ctrl+': empty part"},
      {"ctrl+k+j", "Failed to parse shortcut 'ctrl+k+j': more than one key: 'j'"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(outcome(validate(text)), expected) << text;
  // Parts are trimmed and lowercased, and a trailing plus leaves an empty last part. That empty
  // part is what the "ctrl+" row above is refused for.
  EXPECT_EQ(shortcut::framework_impl::split_parts("Ctrl + K+"), (std::vector<std::string>{"ctrl", "k", ""}));
}

TEST(FrameworkBackend, RegistersOnceHandsOnItsOwnTextAndSkipsInactiveBindings) {
  Rig rig(KeyboardImplementation::Framework);
  // With push-to-talk a press starts and a release stops, so the one key stroke at the end yields
  // exactly the two decisions compared there.
  ASSERT_TRUE(rig.shortcuts->change_shortcut_activation_setting(settings::ShortcutActivation::PushToTalk));
  auto& backend = rig.shortcuts->framework();
  EXPECT_EQ(outcome(backend.register_framework_shortcut(binding("transcribe", "Ctrl + Alt + D"))), "ok");
  // The clash is found on the parsed keys, not on the spelling: "Ctrl + Alt + D" under one id
  // already holds "ctrl+option+d" for another.
  EXPECT_EQ(outcome(backend.register_framework_shortcut(binding("transcribe_2", "ctrl+option+d"))),
            "Shortcut 'ctrl+option+d' is already in use");
  EXPECT_EQ(outcome(backend.unregister_framework_shortcut(binding("transcribe", "option_right"))),
            "Failed to parse shortcut 'option_right' for unregistration: unknown key: 'option_right'");
  // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
  // reason after the colon is left open.
  EXPECT_EQ(outcome(backend.unregister_framework_shortcut(binding("command", "ctrl+k"))).rfind(
                "Failed to unregister shortcut 'ctrl+k': ", 0),
            0u);
  // The voice-command feature is off: registering its key is a success that reaches nobody.
  const auto before = rig.recorder.details("shortcuts.register").size();
  EXPECT_EQ(outcome(backend.register_framework_shortcut(binding("command", "ctrl+option+c"))), "ok");
  EXPECT_EQ(rig.recorder.details("shortcuts.register").size(), before);

  // key() is false when a press is swallowed. The && stops at the first swallowed key, so +d is
  // sent only if both modifiers passed through. Right ctrl with left option matches because the
  // registered text names no side.
  EXPECT_FALSE(rig.key("+ctrl_right") && rig.key("+option_left") && rig.key("+d"));
  rig.keys({"-d", "-option_left", "-ctrl_right"});
  // The text handed on is the normalised "ctrl+option+d", although "Ctrl + Alt + D" was
  // registered. The own engine differs here and keeps the text as written.
  EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start transcribe ctrl+option+d", "stop transcribe"}));
}

// The cancel key a dictation took is the one it gives back, with either backend, even
// when the cancel binding changed meanwhile or the end's task ran before the start's.
TEST(CancelKey, TheKeyTakenAtTheStartIsGivenBackAtTheEnd) {
  for (auto implementation : {KeyboardImplementation::Framework, KeyboardImplementation::OlvoKeys}) {
    SCOPED_TRACE(settings::wire_name(implementation));
    Rig rig(implementation);
    rig.shortcuts->initialize_shortcuts();
    rig.shortcuts->register_cancel_shortcut();
    rig.tasks.drain();
    EXPECT_FALSE(rig.key("+escape"));
    rig.key("-escape");
    // Changes the binding while escape is still taken. The unregistration must therefore go by the
    // key remembered from the start; going by the current binding would release f6 and leave
    // escape swallowed.
    rig.set_binding("cancel", "f6");
    rig.shortcuts->unregister_cancel_shortcut();
    rig.tasks.drain();
    EXPECT_TRUE(rig.key("+escape"));
    rig.key("-escape");

    // Start and end are both requested before the tasks are drained. Whatever order their work
    // runs in, f6 must not stay taken afterwards.
    rig.shortcuts->register_cancel_shortcut();
    rig.shortcuts->unregister_cancel_shortcut();
    rig.tasks.drain();
    EXPECT_TRUE(rig.key("+f6"));
    rig.key("-f6");
  }
}

TEST(OwnEngine, AnswersEachRequestAsTheRegistryExpects) {
  Rig rig;
  // Declared before the engine state, which holds its address, so that it is destroyed after it.
  std::atomic<bool> tap_ready{false};
  shortcut::OlvoKeysState state(rig.deps().keys, [](const std::string&, const std::string&, bool) {}, &tap_ready);
  EXPECT_EQ(outcome(state.request_register(binding("transcribe", "option_right"))), "ok");
  EXPECT_EQ(outcome(state.request_unregister("transcribe")), "ok");
  // Unregistering an id that is already gone is a success, so callers need not track whether a key
  // is still held.
  EXPECT_EQ(outcome(state.request_unregister("transcribe")), "ok");
  EXPECT_EQ(outcome(state.request_register(binding("a", "ctrl+option+k"))), "ok");
  EXPECT_EQ(outcome(state.request_register(binding("b", "ctrl+option+k"))).rfind("Failed to register hotkey: ", 0), 0u);
  EXPECT_EQ(outcome(state.request_register(binding("c", "command+k+j"))).rfind(
                "Failed to parse hotkey 'command+k+j': ", 0),
            0u);
  EXPECT_TRUE(tap_ready.load());
  state.stop_manager();
  // Once the manager has stopped, a request fails at the sending step with its own text, distinct
  // from the timeout answer. The ready flag stays set after a stop.
  EXPECT_EQ(outcome(state.request_register(binding("a", "ctrl+option+j"))), "Failed to send register command");
  EXPECT_EQ(outcome(state.request_unregister("a")), "Failed to send unregister command");
  EXPECT_TRUE(tap_ready.load());
}

TEST(OwnEngine, HandsTheHandlerTheTextAsRegistered) {
  Rig rig;
  std::mutex mutex;
  std::vector<std::string> seen;
  shortcut::OlvoKeysState state(rig.deps().keys, [&](const std::string& id, const std::string& text, bool pressed) {
    // The handler runs on the manager thread while the test polls from its own, so both sides take
    // the mutex around the list.
    std::lock_guard lock(mutex);
    seen.push_back(id + " " + text + (pressed ? " down" : " up"));
  });
  ASSERT_TRUE(state.request_register(binding("paste_last", "CMD + Shift + K")));
  rig.keys({"+command_left", "+shift_left", "+k", "-k", "-shift_left", "-command_left"});
  ASSERT_TRUE(shortcut_test::eventually([&] {
    std::lock_guard lock(mutex);
    return seen.size() >= 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"paste_last CMD + Shift + K down", "paste_last CMD + Shift + K up"}));
}

// A request made while the manager thread is held up (its handler is slow) gives up after
// a bound instead of holding the caller (the main thread, for a binding change) forever.
TEST(OwnEngine, ARequestGivesUpWhenTheEngineDoesNotAnswer) {
  Rig rig;
  utils::FakeClock clock;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> in_handler{false};
  // Built with the test's own clock in place of the rig's, so that the engine's time limit passes
  // only when the test advances it.
  shortcut::OlvoKeysState state(olvo_keys::Environment{rig.hub, rig.permissions, clock},
                                [&](const std::string&, const std::string&, bool) {
                                  in_handler.store(true);
                                  released.wait();
                                });
  ASSERT_TRUE(state.request_register(binding("paste_last", "ctrl+k")));
  rig.keys({"+ctrl_left", "+k"});
  // The manager thread takes the event as soon as it comes.
  ASSERT_TRUE(shortcut_test::eventually([&] {
    clock.advance(std::chrono::milliseconds(10));
    return in_handler.load();
  }));
  // The request blocks until it is answered or gives up, so it runs on another thread while this
  // one moves the clock.
  auto answer = std::async(std::launch::async, [&] { return state.request_register(binding("a", "ctrl+j")); });
  // The loop's own limit is real time, as the fake clock moves only inside it. Each round waits up
  // to 1 ms and adds 500 ms of engine time, so 20 rounds make 10 seconds for the engine.
  const auto bound = std::chrono::steady_clock::now() + shortcut_test::FAILURE_BOUND;
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < bound) {
    clock.advance(std::chrono::milliseconds(500));
  }
  // Read before the handler is released, because a freed manager could answer the request after
  // all. The release in turn comes before the assertion: a failed ASSERT leaves the test at once,
  // and the handler would stay blocked.
  const bool gave_up = answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(gave_up);
  EXPECT_EQ(outcome(answer.get()), "No register response in time");
  rig.keys({"-k", "-ctrl_left"});
}

// The engine's clock never moves here: each answer and each handler call is woken by the
// command or the key itself, and an idle engine waits for no deadline at all.
TEST(OwnEngine, AnIdleEngineSleepsUntilACommandOrAKey) {
  Rig rig;
  utils::FakeClock clock;
  std::mutex mutex;
  std::vector<std::string> seen;
  shortcut::OlvoKeysState state(olvo_keys::Environment{rig.hub, rig.permissions, clock},
                                [&](const std::string& id, const std::string& text, bool pressed) {
                                  std::lock_guard lock(mutex);
                                  seen.push_back(id + " " + text + (pressed ? " down" : " up"));
                                });
  ASSERT_EQ(outcome(state.request_register(binding("transcribe", "option_right"))), "ok");
  // Instant::max() means that nobody is waiting on this clock for a point in time.
  EXPECT_EQ(clock.next_deadline(), utils::Clock::Instant::max());
  rig.keys({"+option_right", "-option_right"});
  ASSERT_TRUE(shortcut_test::eventually([&] {
    std::lock_guard lock(mutex);
    return seen.size() >= 2;
  }));
  {
    // The inner block gives the mutex back before the next request, as the handler needs the same
    // mutex on the thread that has to answer.
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"transcribe option_right down", "transcribe option_right up"}));
  }
  EXPECT_EQ(outcome(state.request_unregister("transcribe")), "ok");
  EXPECT_EQ(clock.next_deadline(), utils::Clock::Instant::max());
}

TEST(OwnEngine, StartsWithoutAccessibilityAndSaysSoInItsAnswers) {
  Rig rig;
  // Has to come before the start-up, so that the engine meets the missing permission when it
  // starts.
  rig.permissions.set_accessibility_trusted(false);
  rig.shortcuts->initialize_shortcuts();
  ASSERT_NE(rig.shortcuts->olvo_keys_state(), nullptr);
  // Polled, since the flag is settled by the engine's start and not by a call this test waits for.
  EXPECT_TRUE(shortcut_test::eventually([&rig] { return !rig.tap_ready.load(); }));
  auto answer = rig.shortcuts->register_shortcut(binding("transcribe", "option_right"));
  EXPECT_EQ(outcome(answer), "Failed to send register command");
  // With no working engine the dictation key passes through to other applications.
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));
}

TEST(OwnEngine, WithoutAnEngineRegistrationsSayWhy) {
  // The rig selects the own engine by default, but initialize_shortcuts is not called, so no
  // engine state exists and both calls answer with an error.
  Rig rig;
  EXPECT_EQ(outcome(rig.shortcuts->register_shortcut(binding("transcribe", "option_right"))),
            "OlvoKeysState not initialized");
  EXPECT_EQ(outcome(rig.shortcuts->unregister_shortcut(binding("transcribe", "option_right"))),
            "OlvoKeysState not initialized");
}

}  // namespace
