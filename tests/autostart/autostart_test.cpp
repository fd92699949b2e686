// The login item's state, switching it, and the start-up clean-up of the legacy launch
// agent, against the simulated login-item service and launch agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "autostart/autostart.hpp"
#include "autostart_fixture.hpp"
#include "logging/facility.hpp"

namespace {

using autostart::AutostartState;
using autostart_test::Login;
using platform::LoginItemStatus;

// Log target that the registration and unregistration lines must carry.
constexpr const char* SERVICE_TARGET = "mirn_app_lib::autostart::macos";

// The path is judged first while the service exists: an enabled item still reads as
// move_to_applications when the bundle runs from a disk image or a download folder. A bare binary
// outside a bundle is a dev_build, even under /Volumes.
TEST(AutostartState, WhereTheAppRunsDecidesBeforeTheServiceStatus) {
  struct Row {
    const char* executable;
    bool service;
    LoginItemStatus status;
    // A status that can't be read counts as off, even where the item itself is enabled.
    bool status_fails;
    const char* expected;
  };
  const char* installed = autostart_test::INSTALLED;
  const Row rows[] = {
      {installed, true, LoginItemStatus::Enabled, false, "on"},
      {installed, true, LoginItemStatus::NotRegistered, false, "off"},
      {installed, true, LoginItemStatus::RequiresApproval, false, "needs_approval"},
      {installed, true, LoginItemStatus::NotFound, false, "off"},
      {installed, true, LoginItemStatus::Enabled, true, "off"},
      {"/Volumes/mirn/mirn.app/Contents/MacOS/mirn", true, LoginItemStatus::Enabled, false, "move_to_applications"},
      {"/Users/u/Downloads/mirn.app/Contents/MacOS/mirn", true, LoginItemStatus::Enabled, false,
       "move_to_applications"},
      {"/private/var/folders/x/AppTranslocation/1/d/mirn.app/Contents/MacOS/mirn", true,
       LoginItemStatus::NotRegistered, false, "move_to_applications"},
      {"/media/usb/mirn.app/Contents/MacOS/mirn", true, LoginItemStatus::Enabled, false, "move_to_applications"},
      {"/home/u/src/mirn/build/mirn", true, LoginItemStatus::Enabled, false, "dev_build"},
      {"/Volumes/mirn/build/mirn", true, LoginItemStatus::Enabled, false, "dev_build"},
      // Without the service the launch agent alone decides, wherever the app runs.
      {"/home/u/src/mirn/build/mirn", false, LoginItemStatus::Enabled, false, "on"},
      {installed, false, LoginItemStatus::NotRegistered, false, "off"},
      {installed, false, LoginItemStatus::Enabled, true, "off"},
  };
  for (const auto& row : rows) {
    // A new simulated platform for each row keeps scripted failures and recorded calls from
    // reaching the next one.
    Login l;
    l.sim.paths.set_executable(row.executable);
    l.sim.login_items.set_service_available(row.service);
    l.sim.login_items.set_status(row.status);
    if (row.status_fails) l.sim.recorder.fail("login_items.status", {"io", "no answer"});
    EXPECT_EQ(autostart::wire_name(autostart::state(l.deps)), row.expected) << row.executable << " " << row.service;
    // Asking for the state must change nothing: changes() leaves out the status reads, so any
    // entry here would be a registration, an unregistration or an opened pane.
    EXPECT_TRUE(l.changes().empty()) << row.executable;
  }
}

// The answer comes from the status found after the attempt, not from the request alone. With the
// service, a refused or ineffective registration answers "failed", while a refused unregistration
// answers "on" because the item is still there. The launch agent has no such "failed" answer: its
// refused registration reads "off".
TEST(AutostartApply, SwitchesTheItemAndReportsWhatHappened) {
  struct Row {
    const char* name;
    const char* executable;
    bool service;
    LoginItemStatus status;
    // The status the simulated item takes once a registration succeeds. Setting it to
    // NotRegistered gives the case where the call reports success and the item stays off.
    LoginItemStatus registers_as;
    const char* failing;  // operation scripted to fail, or ""
    bool enabled;
    const char* expected;
    std::vector<std::string> calls;
    std::string log;  // a line that must be logged, or "" for no warning at all
  };
  const char* installed = autostart_test::INSTALLED;
  const auto E = LoginItemStatus::Enabled;
  const auto N = LoginItemStatus::NotRegistered;
  const auto A = LoginItemStatus::RequiresApproval;
  // An item that is already on is not registered again, but one awaiting approval is. Turning off
  // makes a call only when the item is on, so the not-found and not-registered rows expect none.
  const std::vector<Row> rows = {
      {"turn on", installed, true, N, E, "", true, "on", {"login_items.register"}, ""},
      {"already on", installed, true, E, E, "", true, "on", {}, ""},
      {"user switched it off", installed, true, A, A, "", true, "needs_approval", {"login_items.register"}, ""},
      {"registration refused", installed, true, N, E, "login_items.register", true, "failed",
       {"login_items.register"}, "login item (enabled=true): Err(\"refused\"), now Off"},
      {"registered but still off", installed, true, N, N, "", true, "failed", {"login_items.register"},
       "login item (enabled=true): Ok(()), now Off"},
      {"turn off", installed, true, E, E, "", false, "off", {"login_items.unregister"}, ""},
      {"off while not found", installed, true, LoginItemStatus::NotFound, E, "", false, "off", {}, ""},
      {"off while not registered", installed, true, N, E, "", false, "off", {}, ""},
      {"unregistration refused", installed, true, E, E, "login_items.unregister", false, "on",
       {"login_items.unregister"}, "login item (enabled=false): Err(\"refused\"), now On"},
      {"disk image", "/Volumes/m/mirn.app/Contents/MacOS/mirn", true, N, E, "", true, "move_to_applications", {},
       ""},
      {"development run", "/src/build/mirn", true, N, E, "", true, "dev_build", {}, ""},
      {"launch agent on", "/src/build/mirn", false, N, E, "", true, "on", {"login_items.register"}, ""},
      {"launch agent off", installed, false, E, E, "", false, "off", {"login_items.unregister"}, ""},
      {"launch agent refused", installed, false, N, E, "login_items.register", true, "off", {"login_items.register"},
       "Failed to apply autostart setting (enabled=true): refused"},
  };
  for (const auto& row : rows) {
    Login l;
    l.sim.paths.set_executable(row.executable);
    l.sim.login_items.set_service_available(row.service);
    l.sim.login_items.set_status(row.status);
    l.sim.login_items.set_registers_as(row.registers_as);
    // An empty string has the terminator as its first character, so such rows script no failure.
    if (*row.failing) l.sim.recorder.fail(row.failing, {"io", "refused"});
    logging::CaptureSink logs;
    EXPECT_EQ(autostart::wire_name(autostart::apply(l.deps, row.enabled)), row.expected) << row.name;
    EXPECT_EQ(l.changes(), row.calls) << row.name;
    std::size_t warnings = 0;
    for (const auto& record : logs.records()) {
      if (record.level == logging::Level::Warn) ++warnings;
    }
    // A row without a log text forbids warnings altogether. A row with one demands that line but
    // does not fix its level or how many others appear.
    if (row.log.empty()) {
      EXPECT_EQ(warnings, 0u) << row.name;
    } else {
      EXPECT_TRUE(logs.contains(row.log)) << row.name;
    }
  }
}

// The two calls depend on each other: the second has something to unregister only because the
// first registered it.
TEST(AutostartApply, ServiceStepsLogUnderTheirOwnTarget) {
  Login l;
  logging::CaptureSink logs;
  (void)autostart::apply(l.deps, true);
  (void)autostart::apply(l.deps, false);
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& record : logs.records()) lines.emplace_back(record.target, record.message);
  // The whole list is compared, so an additional line under any target would fail the test as
  // well.
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{
                       {SERVICE_TARGET, "Registered login item via SMAppService"},
                       {SERVICE_TARGET, "Unregistered login item via SMAppService"}}));
}

// With the service, the old file is removed whatever the setting is, but the item is registered
// only if a file was found and autostart is on. Without the service, the setting is applied at
// each start, as a registration or an unregistration.
TEST(AutostartStartup, LegacyLaunchAgentGivesWayToTheService) {
  struct Row {
    const char* name;
    bool service, legacy_file, autostart;
    std::vector<std::string> calls;
    bool removed_log;
  } rows[] = {
      {"legacy file, autostart on", true, true, true, {"login_items.register"}, true},
      {"legacy file, autostart off", true, true, false, {}, true},
      {"no legacy file", true, false, true, {}, false},
      {"no service, on", false, false, true, {"login_items.register"}, false},
      {"no service, off", false, true, false, {"login_items.unregister"}, false},
  };
  for (const auto& row : rows) {
    Login l;
    l.sim.login_items.set_service_available(row.service);
    auto agents = l.home.path() / "Library" / "LaunchAgents";
    // The folder is made for every row, so the rows without a legacy file lack only the file
    // itself.
    std::filesystem::create_directories(agents);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the sync runs. Its name has to match the "mirn" passed below.
    if (row.legacy_file) std::ofstream(agents / "mirn.plist") << "<plist/>";
    logging::CaptureSink logs;
    autostart::sync_on_startup(l.deps, row.autostart, "mirn");
    EXPECT_EQ(l.changes(), row.calls) << row.name;
    // Comparing with the flag also proves that the line is absent where nothing was removed.
    EXPECT_EQ(logs.contains("Removed legacy autostart launch agent \"" + (agents / "mirn.plist").string() + "\""),
              row.removed_log)
        << row.name;
    // Without the service the launch agent is the mechanism: its file is not touched.
    EXPECT_EQ(std::filesystem::exists(agents / "mirn.plist"), row.legacy_file && !row.service) << row.name;
  }
}

// Registration follows only a successful removal. Autostart is on here and the service is
// available, yet no call is made, so the old agent and the new login item do not both start the
// app.
TEST(AutostartStartup, LegacyFileThatCannotBeRemovedIsLoggedAndLeftAlone) {
  Login l;
  // A non-empty folder in the file's place: unlink fails with something other than
  // "not there".
  auto legacy = l.home.path() / "Library" / "LaunchAgents" / "mirn.plist";
  std::filesystem::create_directories(legacy / "inside");
  logging::CaptureSink logs;
  autostart::sync_on_startup(l.deps, true, "mirn");
  EXPECT_TRUE(l.changes().empty());
  // The expected text stops after the colon because the system's own reason follows it and differs
  // between platforms.
  EXPECT_TRUE(logs.contains("Failed to remove legacy launch agent \"" + legacy.string() + "\": "));
  EXPECT_TRUE(std::filesystem::exists(legacy / "inside"));
  // No home folder: nothing to look at.
  Login none;
  // Without a home folder there is no path to build, and the sync must return without touching the
  // login item.
  none.sim.paths.set_home(std::nullopt);
  autostart::sync_on_startup(none.deps, true, "mirn");
  EXPECT_TRUE(none.changes().empty());
}

}  // namespace
