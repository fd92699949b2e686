/*
 * Drives the dispatcher on a single thread, without windows: a test sends the command name and raw
 * argument text as a page would, and compares the exact answer. Synchronous commands answer before
 * invoke returns, while asynchronous ones sit in the Tasks queue until run_all. The test therefore
 * decides when a task runs, and can look at the state before and after it. Each invoke has its own
 * slot in the fixture, and an empty slot means that no answer has come yet.
 */
#include "bridge/dispatcher.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/builtin_handlers.hpp"
#include "bridge/texts.hpp"
#include "logging/facility.hpp"

namespace {

// The json member holds encoded text, so a rejected string keeps its surrounding quotes and
// escapes.
struct Answer {
  bool resolved;
  std::string json;
  // Lets EXPECT_EQ compare a whole answer, also with an optional slot: an empty slot equals no
  // Answer.
  bool operator==(const Answer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Answer. Without it a failure would not print the answer in readable form.
void PrintTo(const Answer& a, std::ostream* os) {
  *os << (a.resolved ? "resolve " : "reject ") << a.json;
}

// The runtime stand-in: tasks wait until the test runs them.
struct Tasks {
  std::deque<std::function<void()>> queue;
  bridge::Spawn spawn() {
    // The returned function holds a pointer to this object, so Tasks must stay in place and
    // outlive the dispatcher that received it.
    return [this](std::function<void()> work) { queue.push_back(std::move(work)); };
  }
  void run_all() {
    while (!queue.empty()) {
      // The task leaves the queue before it runs. If it spawns another, that one is appended and
      // still runs within the same call, in first-in, first-out order.
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : dispatcher(tasks.spawn()) { bridge::install_builtin_handlers(dispatcher, update_downloaded); }

  // Sends one invoke as a page of `label` would; the answer, if any came yet.
  std::optional<Answer>& invoke(const std::string& name, const std::string& args, const std::string& label = "main") {
    // Growing a deque at its end leaves references to its elements valid. The callback's pointer
    // and the reference returned to the test thus survive later invokes; a vector would break both
    // when it reallocates.
    answers.emplace_back();
    auto* slot = &answers.back();
    dispatcher.handle({label, name, args, [slot](bool resolved, const std::string& json) {
                         // A second answer is reported as a failure here, and then overwrites the
                         // first.
                         EXPECT_FALSE(slot->has_value()) << "answered twice";
                         *slot = Answer{resolved, json};
                       }});
    return *slot;
  }

  // The order of these members matters: the dispatcher is built from tasks, and the built-in
  // handlers are given update_downloaded, so both must come before the dispatcher and be destroyed
  // after it.
  Tasks tasks;
  std::atomic<bool> update_downloaded{false};
  bridge::Dispatcher dispatcher;
  std::deque<std::optional<Answer>> answers;
};

// The flag is checked after every row, so a handler that rejected but had already stored a value
// would fail. An array is treated like an object without the key, and both report it as missing.
TEST_F(DispatcherTest, ArgumentFailuresRejectWithTheBridgeTextsAndChangeNothing) {
  struct Row {
    const char* name;
    const char* args;
    const char* expected;
  };
  const Row rows[] = {
      {"missing key", R"({})",
       R"("invalid args `downloaded` for command `set_update_downloaded`: command set_update_downloaded missing required key downloaded")"},
      {"snake case key", R"({"Downloaded":true})",
       R"("invalid args `downloaded` for command `set_update_downloaded`: command set_update_downloaded missing required key downloaded")"},
      {"text instead of boolean", R"({"downloaded":"yes"})",
       R"("invalid args `downloaded` for command `set_update_downloaded`: invalid type: string \"yes\", expected a boolean")"},
      {"null", R"({"downloaded":null})",
       R"("invalid args `downloaded` for command `set_update_downloaded`: invalid type: null, expected a boolean")"},
      {"not an object", R"([true])",
       R"("invalid args `downloaded` for command `set_update_downloaded`: command set_update_downloaded missing required key downloaded")"},
      {"raw bytes", "\x01\x02not json",
       R"("invalid args `downloaded` for command `set_update_downloaded`: command set_update_downloaded expected a value for key downloaded but the IPC call used a bytes payload")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto& answer = invoke("set_update_downloaded", row.args);
    EXPECT_EQ(answer, (Answer{false, row.expected}));
    EXPECT_FALSE(update_downloaded.load());
  }
  // Arguments a page cannot have meant: nested far past any real value, or text that is
  // not Unicode. The reader says why; as the object as a whole did not read, no key is
  // named.
  const std::pair<std::string, std::string> unreadable[] = {
      {R"({"downloaded":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "recursion limit exceeded at line 1 column 141"},
      {R"({"downloaded":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 21"},
  };
  // The prefix {"downloaded": is 14 bytes long, so column 141 is the 127th bracket; with the
  // object itself as the first level, that bracket opens level 128. In the second text the escape
  // fills columns 16 to 21, and the error points at its last digit.
  for (const auto& [args, reason] : unreadable) {
    const std::string text = "invalid args for command `set_update_downloaded`: " + reason;
    // The expected text goes through the JSON encoder so that it gets the same quotes and escapes
    // as the answer.
    EXPECT_EQ(invoke("set_update_downloaded", args), (Answer{false, nlohmann::json(text).dump()})) << reason;
    EXPECT_FALSE(update_downloaded.load());
  }
}

TEST_F(DispatcherTest, SynchronousCommandAnswersBeforeTheDispatchReturns) {
  EXPECT_EQ(invoke("set_update_downloaded", R"({"downloaded":true})"), (Answer{true, "null"}));
  EXPECT_TRUE(update_downloaded.load());
  EXPECT_EQ(
      invoke("get_windows_microphone_permission_status", ""),
      (Answer{
          true,
          R"({"supported":false,"overall_access":"unknown","device_access":"unknown","app_access":"unknown","desktop_app_access":"unknown"})"}));
  // An empty queue shows that both commands ran inside the dispatch and spawned nothing.
  EXPECT_TRUE(tasks.queue.empty());
}

// The rejected name is echoed exactly as sent. This is why "notes_list " gives two spaces before
// "not found", and the empty name two spaces after "Command".
TEST_F(DispatcherTest, NamesMatchExactlyOrAreNotFound) {
  struct Row {
    const char* sent;
    const char* expected;
  };
  const Row rows[] = {
      {"Notes_list", R"("Command Notes_list not found")"},
      {"notes_list ", R"("Command notes_list  not found")"},
      {" notes_list", R"("Command  notes_list not found")"},
      {"notes", R"("Command notes not found")"},
      {"", R"("Command  not found")"},
      {"plugin:event|listen", R"("Command plugin:event|listen not found")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sent);
    EXPECT_EQ(invoke(row.sent, "{}"), (Answer{false, row.expected}));
    // For an unknown name invoke_dispatch returns false and leaves the callback alone, which
    // FAIL() would expose. In contrast, handle has just answered the same name with a rejection.
    EXPECT_FALSE(dispatcher.invoke_dispatch({"main", row.sent, "{}", [](bool, const std::string&) { FAIL(); }}));
  }
}

TEST_F(DispatcherTest, OnlyTheAppsOwnWindowsMayInvoke) {
  EXPECT_EQ(invoke("set_update_downloaded", R"({"downloaded":true})", "recording_overlay"), (Answer{true, "null"}));
  // The overlay's accepted call set the flag. It is cleared so that the last check can show that
  // no refused label set it again.
  update_downloaded = false;
  // Labels must match exactly: a capital letter or a trailing space is enough for a refusal.
  for (const char* label : {"", "Main", "pet", "main "}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(invoke("set_update_downloaded", R"({"downloaded":true})", label),
              (Answer{false, R"("Command set_update_downloaded not allowed by ACL")"}));
  }
  EXPECT_FALSE(update_downloaded.load());
}

TEST_F(DispatcherTest, CommandsWithoutTheirSubsystemRejectAsNotImplemented) {
  EXPECT_EQ(invoke("get_app_settings", ""), (Answer{false, R"("not_implemented")"}));
  auto& async = invoke("get_account", "{}");
  // The async flag of a command holds even when it has no handler: this rejection too comes from
  // the queued task, while that of the synchronous command above came at once.
  EXPECT_FALSE(async.has_value());
  tasks.run_all();
  EXPECT_EQ(async, (Answer{false, R"("not_implemented")"}));
}

TEST_F(DispatcherTest, AsynchronousArgumentFailureArrivesAfterTheDispatchReturned) {
  bool pasted = false;
  dispatcher.set(bridge::CommandId::paste_history_entry, [&](bridge::Call call) {
    // The error of a failed read already holds the full rejection text, so a handler passes it on
    // and returns before it does any work.
    auto id = call.arg("id", json::read_i64);
    if (!id) return call.reject(id.error());
    pasted = true;
    call.resolve_null();
  });
  auto& answer = invoke("paste_history_entry", R"({"id":"7"})");
  // The argument is read inside the handler, and the handler runs in the task. Even a bad argument
  // can therefore give no answer before run_all.
  EXPECT_FALSE(answer.has_value());
  ASSERT_EQ(tasks.queue.size(), 1u);
  tasks.run_all();
  EXPECT_EQ(
      answer,
      (Answer{false,
              R"("invalid args `id` for command `paste_history_entry`: invalid type: string \"7\", expected i64")"}));
  EXPECT_FALSE(pasted);
}

TEST_F(DispatcherTest, HandlersReadCamelCaseKeysAndOptionalArguments) {
  std::vector<std::string> seen;
  dispatcher.set(bridge::CommandId::get_history_entries, [&](bridge::Call call) {
    // The result has two layers: the outer one fails when the value has the wrong type, and the
    // inner one is empty when the key is absent or null. Reading the number takes two
    // dereferences.
    auto cursor = call.optional_arg("cursor", json::read_i64);
    if (!cursor) return call.reject(cursor.error());
    auto limit = call.optional_arg("limit", json::read_u64);
    if (!limit) return call.reject(limit.error());
    seen.push_back((*cursor ? std::to_string(**cursor) : "none") + "/" + (*limit ? std::to_string(**limit) : "none"));
    call.resolve_null();
  });
  dispatcher.set(bridge::CommandId::start_olvo_keys_recording, [&](bridge::Call call) {
    auto id = call.arg("bindingId", json::read_string);
    if (!id) return call.reject(id.error());
    seen.push_back(*id);
    call.resolve_null();
  });
  invoke("get_history_entries", R"({"cursor":null,"limit":null})");
  invoke("get_history_entries", R"({"cursor":12})");
  invoke("get_history_entries", "");
  auto& bad = invoke("get_history_entries", R"({"limit":-1})");
  invoke("start_olvo_keys_recording", R"({"bindingId":"transcribe"})");
  auto& snake = invoke("start_olvo_keys_recording", R"({"binding_id":"transcribe"})");
  tasks.run_all();
  // The recording command is synchronous, so "transcribe" comes first although it was sent fifth.
  // The history calls follow in the order queued; the one with limit -1 and the one with the snake
  // case key reject before they add anything.
  EXPECT_EQ(seen, (std::vector<std::string>{"transcribe", "none/none", "12/none", "none/none"}));
  EXPECT_EQ(
      bad,
      (Answer{
          false,
          R"("invalid args `limit` for command `get_history_entries`: invalid value: integer `-1`, expected u64")"}));
  EXPECT_EQ(
      snake,
      (Answer{
          false,
          R"("invalid args `bindingId` for command `start_olvo_keys_recording`: command start_olvo_keys_recording missing required key bindingId")"}));
}

TEST_F(DispatcherTest, OneAnswerPerInvokeWhateverTheHandlerDoes) {
  dispatcher.set(bridge::CommandId::is_recording, [](bridge::Call call) {
    // The first answer wins, and the later rejection is dropped without reaching the slot.
    call.resolve_json("true");
    call.reject_text("late");
  });
  // The Call is passed by value and ends with the handler. The page still gets a rejection instead
  // of waiting for good.
  dispatcher.set(bridge::CommandId::is_laptop, [](bridge::Call) {});
  // The exception does not leave the dispatch, and its text "boom" is kept from the page, which
  // sees a fixed code.
  dispatcher.set(bridge::CommandId::is_update_checks_locked, [](bridge::Call) { throw std::runtime_error("boom"); });
  EXPECT_EQ(invoke("is_recording", ""), (Answer{true, "true"}));
  EXPECT_EQ(invoke("is_laptop", ""), (Answer{false, R"("command ended without an answer")"}));
  EXPECT_EQ(invoke("is_update_checks_locked", ""), (Answer{false, R"("internal_error")"}));
}

TEST_F(DispatcherTest, FallibleErrorTextsPassUnchanged) {
  dispatcher.set(bridge::CommandId::notes_list, [](bridge::Call call) { call.reject_text("บันทึกไม่สำเร็จ \"io\""); });
  EXPECT_EQ(invoke("notes_list", ""), (Answer{false, R"("บันทึกไม่สำเร็จ \"io\"")"}));
}

}  // namespace

namespace {

TEST_F(DispatcherTest, ReadingAnUndeclaredArgumentIsLogged) {
  // The sink has to exist before the invoke, or the message would be logged without being
  // captured.
  logging::CaptureSink capture;
  dispatcher.set(bridge::CommandId::is_recording, [](bridge::Call call) {
    auto x = call.optional_arg("verbose", json::read_bool);
    if (!x) return call.reject(x.error());
    call.resolve_json("false");
  });
  // Reading an undeclared argument does not fail the command: the value counts as absent and the
  // handler answers as usual. The mismatch shows in the log alone.
  EXPECT_EQ(invoke("is_recording", ""), (Answer{true, "false"}));
  std::vector<std::string> errors;
  // Records of other levels are skipped, so ordinary logging does not disturb the comparison.
  for (const auto& r : capture.records()) {
    if (r.level == logging::Level::Error) errors.push_back(r.message);
  }
  EXPECT_EQ(
      errors,
      (std::vector<std::string>{"command is_recording reads argument verbose, which commands.json does not declare"}));
}

}  // namespace
