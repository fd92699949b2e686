/*
 * Drives the application object against a simulated platform and checks what pages, hooks, logs
 * and plugins observe. Tests that need the event loop share one pattern: build the app, queue a
 * job on the simulated loop, let that work end in a call to exit, then call run, which returns the
 * exit status. Answers and events collect in vectors captured by reference and are compared after
 * run returns, so their order counts as well as their content. The table tests for link scope and
 * locale names call their helpers directly and need no app.
 */
#include "framework/app.hpp"

#include <gtest/gtest.h>

#include "framework/plugin_commands.hpp"
#include "framework/plugins.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::sim::SimPlatform;

// The simulator is built from the path of the temporary folder, so the folder must stay declared
// first. Members are destroyed in reverse order, which also keeps the folder in place until the
// simulator is gone.
struct Fixture {
  test_support::TempDir home;
  SimPlatform sim{home.path(), home.path() / "mirn"};

  framework::BuildOptions options() {
    framework::BuildOptions o;
    // The plugin list expected below still holds "single-instance" with this option off, so the
    // option does not decide whether the plugin is listed.
    o.single_instance = false;
    return o;
  }
};

TEST(App, InstallsThePluginsInTheirFixedOrder) {
  Fixture f;
  framework::App app(f.sim.facilities(), f.options());
  ASSERT_TRUE(app.build());
  // Comparing whole vectors makes the order part of the contract: a plugin that is added, dropped
  // or moved fails here.
  EXPECT_EQ(app.plugin_names(),
            (std::vector<std::string>{"dialogs", "logging", "floating-panels", "single-instance", "fs", "process",
                                      "updater", "os", "clipboard-manager", "notification", "macos-permissions",
                                      "opener", "store", "global-shortcut", "autostart"}));
}

// A log filter the console could not use is reported once, under the app's root target.
TEST(App, RejectedLogFilterIsReportedUnderTheRootTarget) {
  Fixture f;
  auto options = f.options();
  // Parsing happens before any app exists, so its warning cannot be logged yet. It travels in the
  // options beside the filter, and the app reports it while it is being built.
  auto parsed = logging::parse_console_filter("mirn_app_lib=loud");
  options.console_filter = parsed.filter;
  options.console_warning = parsed.warning;
  // The sink has to exist before build is called, or the record written during the build would be
  // missed.
  logging::CaptureSink logs;
  framework::App app(f.sim.facilities(), options);
  ASSERT_TRUE(app.build());
  std::vector<std::string> warnings;
  for (const auto& r : logs.records()) {
    if (r.message.starts_with("Invalid MIRN_LOG value")) warnings.push_back(r.target);
  }
  // Comparing the full list proves both points at once: one matching record, and the right target
  // on it.
  EXPECT_EQ(warnings, std::vector<std::string>{"mirn_app_lib"});
}

TEST(App, StateContainerKeepsTheFirstObjectOfAType) {
  framework::StateContainer state;
  EXPECT_TRUE(state.manage(std::make_shared<int>(1)));
  // Objects are keyed by their type, so a second int is refused and the stored 1 stays. A type
  // that was never stored reads back as a null pointer.
  EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*state.try_get<int>(), 1);
  EXPECT_EQ(state.try_get<double>(), nullptr);
}

// Invokes that arrive before the set-up step has returned wait for it; unknown commands
// are refused with the bridge's own text while no dispatch is plugged in.
TEST(App, ServesInvokesOnlyAfterSetupAndAnswersOnce) {
  Fixture f;
  std::vector<std::string> answers;
  auto options = f.options();
  options.setup = [&](framework::App&) -> utils::Result<void> {
    EXPECT_TRUE(f.sim.windows.create({.label = "main"}).has_value());
    f.sim.windows.invoke_as("main", "nope", "{}", [&](bool ok, const std::string& v) {
      answers.push_back((ok ? "resolve " : "reject ") + v);
    });
    // Set-up is still running here, so an answer at this point would mean the call was served too
    // early.
    EXPECT_TRUE(answers.empty());
    return {};
  };
  framework::App app(f.sim.facilities(), std::move(options));
  ASSERT_TRUE(app.build());
  // The dispatch is plugged in from a loop job, after set-up. The held "nope" call must have been
  // refused by then: had it reached this handler, the label check would fail on "main".
  f.sim.loop.queue([&] {
    app.set_invoke_handler([&](framework::Invoke invoke) {
      EXPECT_EQ(invoke.label, "recording_overlay");
      invoke.reply.resolve("1");
      // A call takes one answer. The first reply wins and this one has no effect, which is why no
      // "reject 2" is expected at the end.
      invoke.reply.reject("2");
    });
    f.sim.windows.invoke_as("recording_overlay", "x", "{}", [&](bool ok, const std::string& v) {
      answers.push_back((ok ? "resolve " : "reject ") + v);
    });
    // Exit is queued instead of called in place, which lets the current job and its invoke finish
    // before the loop ends.
    f.sim.loop.queue([&] { app.exit(0); });
  });
  EXPECT_EQ(app.run(nullptr), 0);
  // Values reach the page as JSON text, so the quotes around the refusal are part of the answer,
  // while the resolved 1 is a bare number.
  EXPECT_EQ(answers, (std::vector<std::string>{"reject \"Command nope not found\"", "resolve 1"}));
}

TEST(App, EmitsToEveryWindowOrOneAndRefusesBadNames) {
  Fixture f;
  framework::App app(f.sim.facilities(), f.options());
  ASSERT_TRUE(app.build());
  f.sim.loop.queue([&] {
    ASSERT_TRUE(f.sim.windows.create({.label = "main"}));
    ASSERT_TRUE(f.sim.windows.create({.label = "recording_overlay"}));
    EXPECT_TRUE(app.emit("navigate", "\"home\""));
    EXPECT_TRUE(app.emit_to("recording_overlay", "hide-overlay", "null"));
    // The space makes the name invalid, so emit reports failure and no window gets the event.
    EXPECT_FALSE(app.emit("bad name", "null"));
    f.sim.windows.page_emit("main", "page-event", "{\"a\":1}");
    // A page gets no result back for a refused name, so the only evidence is that no such event
    // shows up in the list below.
    f.sim.windows.page_emit("main", "bad<name>", "null");
    app.exit(0);
  });
  app.run(nullptr);
  std::vector<std::string> seen;
  for (const auto& e : f.sim.windows.emitted()) seen.push_back(e.label + " " + e.name + " " + e.payload_json);
  // With two windows open, emit gives two records, emit_to one and the page's own event two, the
  // sender included: five in all.
  EXPECT_EQ(seen, (std::vector<std::string>{"main navigate \"home\"", "recording_overlay navigate \"home\"",
                                            "recording_overlay hide-overlay null", "main page-event {\"a\":1}",
                                            "recording_overlay page-event {\"a\":1}"}));
}

TEST(App, ExitRunsExitHooksAndPostsFromOtherThreadsReachTheLoop) {
  Fixture f;
  framework::App app(f.sim.facilities(), f.options());
  ASSERT_TRUE(app.build());
  std::vector<std::string> trace;
  app.add_exit_hook([&] { trace.push_back("hook"); });
  f.sim.loop.queue([&] {
    // The thread is joined inside a loop job, so run_on_main must return without waiting for its
    // function to run. If it waited, the loop would block on the thread and the thread on the
    // loop.
    std::thread([&] {
      app.run_on_main([&] {
        trace.push_back("posted");
        app.exit(3);
      });
    }).join();
  });
  int status = app.run([&](framework::App&, platform::RunEvent e) {
    if (e == platform::RunEvent::Exit) trace.push_back("exit");
  });
  EXPECT_EQ(status, 3);
  // This fixes the shutdown order: the run callback hears of the exit first, then the exit hooks
  // run. The status given to exit comes back from run.
  EXPECT_EQ(trace, (std::vector<std::string>{"posted", "exit", "hook"}));
}

TEST(App, OpenerKeepsToItsScope) {
  struct Row {
    const char* url;
    bool allowed;
  } rows[] = {{"https://mirn.app", true},    {"http://x", true},
              {"mailto:a@b", true},          {"tel:123", true},
              {"file:///etc/passwd", false}, {"javascript:alert(1)", false}};
  for (const auto& row : rows) EXPECT_EQ(framework::OpenerPlugin::url_in_scope(row.url), row.allowed) << row.url;
}

}  // namespace

namespace {

TEST(PluginCommands, AnswerGrantedCallsAndRefuseTheRest) {
  struct Row {
    const char* name;
    const char* label;
    const char* args;
    std::string expected;
  } rows[] = {
      {"version to the main page", "main", "{}", "resolve \"4.0.0\""},
      {"version to the capsule", "recording_overlay", "{}", "resolve \"4.0.0\""},
      {"window hide is not granted", "recording_overlay", "{}",
       "reject \"Command plugin:window|hide not allowed by ACL\""},
      {"restart from the capsule", "recording_overlay", "{}",
       "reject \"Command plugin:process|restart not allowed by ACL\""},
      {"unknown plugin", "main", "{}", "reject \"Command plugin:nope|x not found\""},
      {"opener out of scope", "main", "{\"url\":\"file:///etc/passwd\"}", "reject \"url not in scope\""},
      {"opener in scope", "main", "{\"url\":\"https://mirn.app\"}", "resolve null"},
      {"microphone check", "main", "{}", "resolve true"},
  };
  // These names pair with the rows above by index, so both arrays must keep the same length and
  // order when a case is added.
  const char* names[] = {"plugin:app|version",     "plugin:app|version",
                         "plugin:window|hide",     "plugin:process|restart",
                         "plugin:nope|x",          "plugin:opener|open_url",
                         "plugin:opener|open_url", "plugin:macos-permissions|check_microphone_permission"};
  Fixture f;
  framework::App app(f.sim.facilities(), f.options());
  ASSERT_TRUE(app.build());
  std::vector<std::string> answers;
  f.sim.loop.queue([&] {
    // The window starts visible so that the last check can show that the refused hide command
    // really left it alone.
    ASSERT_TRUE(f.sim.windows.create({.label = "recording_overlay", .visible = true}));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      f.sim.windows.invoke_as(rows[i].label, names[i], rows[i].args, [&](bool ok, const std::string& v) {
        // Answers carry no row number. Matching them by index later relies on their arriving in
        // the order of the calls.
        answers.push_back((ok ? "resolve " : "reject ") + v);
      });
    }
    f.sim.loop.queue([&] { app.exit(0); });
  });
  app.run(nullptr);
  // The size is asserted first because the loop below indexes answers by row.
  ASSERT_EQ(answers.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(answers[i], rows[i].expected) << rows[i].name;
  // Two rows ask for a link to be opened, but only the one in scope may reach the platform's
  // opener.
  EXPECT_EQ(f.sim.opener.opened(), (std::vector<std::string>{"https://mirn.app"}));
  EXPECT_TRUE(f.sim.windows.state("recording_overlay")->visible);
}

// The encoding after the dot and the modifier after the at sign are dropped and the underscore
// turns into a hyphen, so "th_TH.UTF-8" gives "th-TH". "C", "POSIX" and an empty value name no
// language and give no result.
TEST(PluginCommands, LocaleInBcp47Form) {
  struct Row {
    const char* posix;
    std::optional<std::string> expected;
  } rows[] = {{"th_TH.UTF-8", "th-TH"}, {"en_US", "en-US"},      {"C", std::nullopt},
              {"POSIX", std::nullopt},  {"de_DE@euro", "de-DE"}, {"", std::nullopt}};
  for (const auto& row : rows) EXPECT_EQ(framework::bcp47_locale(row.posix), row.expected) << row.posix;
}

}  // namespace
