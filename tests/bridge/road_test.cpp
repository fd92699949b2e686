// One UI command end to end through the headless app: a page of a window invokes it, the
// framework hands it to the dispatch, the command changes a setting and tells every page,
// and the page gets its answer.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/app_bridge.hpp"
#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "logging/log.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

// Builds the whole road in one process: store, simulated platform, dispatcher and app. Members are
// built from top to bottom and some need earlier ones: sim takes its paths from env, and the
// dispatcher's spawn function adds to workers.
struct Harness {
  settings_test::Env env;  // the settings store over a real file in a temporary home
  platform::sim::SimPlatform sim{env.home.path(), env.home.path() / "mirn"};
  std::vector<std::thread> workers;  // the runtime stand-in: a thread per task
  // A task starts on its own thread at once, so a handler of an asynchronous command runs beside
  // the main loop. What it shares with the test has to be atomic or otherwise synchronised.
  bridge::Dispatcher dispatcher{[this](std::function<void()> work) { workers.emplace_back(std::move(work)); }};
  std::unique_ptr<framework::App> app;
  std::unique_ptr<bridge::AppEvents> events;
  std::vector<std::string> answers;

  Harness() {
    framework::BuildOptions options;
    options.single_instance = false;
    options.setup = [this](framework::App&) -> utils::Result<void> {
      // Both windows are needed: an event for all pages is recorded once per window. If either
      // cannot be created, setup returns an error.
      for (const char* label : {"main", "recording_overlay"}) {
        if (auto r = sim.windows.create({.label = label}); !r) return utils::fail("window", r.error().detail);
      }
      return {};
    };
    options.invoke_handler = bridge::invoke_handler(dispatcher);
    // The options are moved into the app, so setup and invoke_handler must be filled in before
    // this line.
    app = std::make_unique<framework::App>(sim.facilities(), std::move(options));
    events = std::make_unique<bridge::AppEvents>(*app);
    // The app-level command's steps, standing in until that command is built.
    dispatcher.set(bridge::CommandId::change_debug_mode_setting, [this](bridge::Call call) {
      auto enabled = call.arg("enabled", json::read_bool);
      if (!enabled) return call.reject(enabled.error());
      // The store comes first. If it fails, the handler rejects and returns, and neither the
      // logging switch nor the pages have heard of a value that was not kept.
      auto stored = env.store.update([&](settings::AppSettings& s) { s.debug_mode = *enabled; });
      if (!stored) return call.reject(stored.error());
      logging::WEBVIEW_LOG_STREAMING = *enabled;
      (void)bridge::emit_event(*events, "settings-changed", {{"setting", "debug_mode"}, {"value", *enabled}});
      call.resolve_null();
    });
  }
  ~Harness() {
    // Joins before the members are destroyed, so that no task still uses the dispatcher, the app
    // or the store. A thread left unjoined would also end the program.
    for (auto& w : workers) w.join();
  }

  // Runs the loop until `count` answers came; `send` runs on the main thread once the
  // app is up.
  void run(std::size_t count, const std::function<void()>& send) {
    // A failed assertion returns from this function only, which keeps the loop from starting on an
    // app that was not built.
    ASSERT_TRUE(app->build());
    sim.loop.queue(send);
    // Blocks until a callback set up by invoke calls exit, so `send` must bring in as many answers
    // as its invokes expect.
    app->run(nullptr);
    EXPECT_EQ(answers.size(), count);
  }
  // `expected` is the total for the whole run, not for this call. With three invokes that each
  // pass 3, the first two answers bring the size to 1 and 2 and the loop goes on; the third makes
  // it 3 and ends it.
  void invoke(const std::string& label, const std::string& name, const std::string& args, std::size_t expected) {
    sim.windows.invoke_as(label, name, args, [this, expected](bool resolved, const std::string& value) {
      answers.push_back((resolved ? "resolve " : "reject ") + value);
      if (answers.size() == expected) app->exit(0);
    });
  }
  std::vector<std::string> emitted() const {
    std::vector<std::string> out;
    for (const auto& e : sim.windows.emitted()) out.push_back(e.label + " " + e.name + " " + e.payload_json);
    return out;
  }
};

TEST(Road, ChangeDebugModeSettingFromThePageToEveryWindow) {
  // The switch is global to the process. It is cleared first so that the later check proves a
  // change, and again at the end so that other tests do not inherit it.
  logging::WEBVIEW_LOG_STREAMING = false;
  Harness h;
  h.run(1, [&] { h.invoke("main", "change_debug_mode_setting", R"({"enabled":true})", 1); });
  EXPECT_EQ(h.answers, (std::vector<std::string>{"resolve null"}));
  EXPECT_EQ(h.env.stored()["debug_mode"], true);
  EXPECT_TRUE(logging::WEBVIEW_LOG_STREAMING.load());
  // One emit appears as two records, in the order in which the windows were created.
  EXPECT_EQ(h.emitted(), (std::vector<std::string>{
                             R"(main settings-changed {"setting":"debug_mode","value":true})",
                             R"(recording_overlay settings-changed {"setting":"debug_mode","value":true})",
                         }));
  logging::WEBVIEW_LOG_STREAMING = false;
}

// The three invokes fail at different points: a missing key, a number where a boolean is due (1
// does not count as true), and a name with the wrong case that reaches no handler.
TEST(Road, RejectedInvokesChangeNothing) {
  Harness h;
  h.run(3, [&] {
    h.invoke("main", "change_debug_mode_setting", "{}", 3);
    h.invoke("recording_overlay", "change_debug_mode_setting", R"({"enabled":1})", 3);
    h.invoke("main", "Change_debug_mode_setting", R"({"enabled":true})", 3);
  });
  EXPECT_EQ(
      h.answers,
      (std::vector<std::string>{
          R"(reject "invalid args `enabled` for command `change_debug_mode_setting`: command change_debug_mode_setting missing required key enabled")",
          R"(reject "invalid args `enabled` for command `change_debug_mode_setting`: invalid type: integer `1`, expected a boolean")",
          R"(reject "Command Change_debug_mode_setting not found")",
      }));
  // No invoke got as far as the store's update, so the settings file was never created.
  EXPECT_FALSE(std::filesystem::exists(h.env.file()));
  EXPECT_TRUE(h.emitted().empty());
}

TEST(Road, AsynchronousArgumentFailureIsAnsweredFromItsTask) {
  Harness h;
  // Atomic because the handler would set it on a worker thread while the test reads it on the main
  // one.
  std::atomic<bool> ran_body{false};
  h.dispatcher.set(bridge::CommandId::delete_history_entry, [&](bridge::Call call) {
    auto id = call.arg("id", json::read_i64);
    if (!id) return call.reject(id.error());
    ran_body = true;
    call.resolve_null();
  });
  std::thread::id main_thread;
  h.run(1, [&] {
    main_thread = std::this_thread::get_id();
    h.invoke("main", "delete_history_entry", R"({"id":1.5})", 1);
    // The dispatch has returned; the task answers later.
    EXPECT_TRUE(h.answers.empty());
    // The worker may already have finished by now. That no answer is visible yet means it waits
    // for the loop, which is still busy with this function.
    EXPECT_EQ(h.workers.size(), 1u);
  });
  EXPECT_EQ(
      h.answers,
      (std::vector<std::string>{
          R"(reject "invalid args `id` for command `delete_history_entry`: invalid type: floating point `1.5`, expected i64")"}));
  // 1.5 is refused, not cut down to 1, so no entry would be deleted by a rounded id.
  EXPECT_FALSE(ran_body.load());
}

}  // namespace
