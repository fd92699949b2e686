// The update lock: the environment switch, the bundle test and the bundle's folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/sim_system.hpp"
#include "support/temp_dir.hpp"
#include "update_checks/update_lock.hpp"

namespace {

namespace fs = std::filesystem;

struct Row {
  const char* name;
  // nullopt is an unset variable, kept apart from the "empty" row, where it is set to no text.
  std::optional<std::string> disable;
  std::string executable;  // relative to the temporary folder; "" = undetermined
  bool locked;
};

TEST(UpdateLock, EnvironmentSwitchAndBundleRule) {
  test_support::TempDir dir;
  // Only the folder that would hold the bundle is made. The unlocked rows therefore show that the
  // rule takes the bundle from the path's text and does not need it to exist.
  fs::create_directories(dir.path() / "Apps");
  const auto bundled = "Apps/mirn.app/Contents/MacOS/mirn";
  const Row rows[] = {
      {"unset, in a bundle", std::nullopt, bundled, false},
      {"TRUE with spaces", " TRUE ", bundled, true},
      {"1", "1", bundled, true},
      {"yes", "yes", bundled, true},
      {"any other word", "please", bundled, true},
      {"off", "off", bundled, false},
      {"FALSE", "FALSE", bundled, false},
      {"no", " no\n", bundled, false},
      {"0", "0", bundled, false},
      {"empty", "", bundled, false},
      {"invalid UTF-8", std::string("\xff"), bundled, false},
      {"outside a bundle", std::nullopt, "opt/x/bin/x", true},
      {"bundle extension in capitals", std::nullopt, "Apps/mirn.App/Contents/MacOS/mirn", true},
      {"path unknown", std::nullopt, "", true},
  };
  for (const auto& row : rows) {
    // Joining an empty text would yield the temporary folder itself, so an undetermined path has
    // to stay empty.
    const fs::path exe = row.executable.empty() ? fs::path() : dir.path() / row.executable;
    std::optional<std::string_view> disable;
    if (row.disable) disable = *row.disable;
    EXPECT_EQ(update_checks::update_checks_locked(disable, exe), row.locked) << row.name;
  }
}

TEST(UpdateLock, BundleInAFolderTheUserCannotWriteIsLocked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  test_support::TempDir dir;
  const auto folder = dir.path() / "system";
  fs::create_directories(folder / "mirn.app/Contents/MacOS");
  // Set after the bundle is made, since nothing can be created here afterwards. Read and search
  // rights stay, so only the missing write right can lock.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(update_checks::update_checks_locked(std::nullopt, folder / "mirn.app/Contents/MacOS/mirn"));
  // Deleting the bundle needs write permission on this folder, so it is restored before the
  // temporary folder goes away.
  fs::permissions(folder, fs::perms::owner_all);
}

TEST(UpdateLock, ComputedOnceFromTheEnvironment) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "Apps");
  // The path names a bundle in a writable folder, so the switch alone decides: " TRUE " locks and
  // "off" does not.
  platform::sim::SimPaths paths(dir.path(), dir.path() / "Apps/mirn.app/Contents/MacOS/mirn");
  ::setenv(update_checks::DISABLE_UPDATER_ENV, " TRUE ", 1);
  update_checks::UpdateLock lock(update_checks::process_lock_rule(paths));
  EXPECT_TRUE(lock.locked());
  // Later changes are not looked at again.
  ::setenv(update_checks::DISABLE_UPDATER_ENV, "off", 1);
  EXPECT_TRUE(lock.locked());
  // The same paths now give false, so the unchanged answer above was kept inside the first lock.
  update_checks::UpdateLock fresh(update_checks::process_lock_rule(paths));
  EXPECT_FALSE(fresh.locked());
  ::unsetenv(update_checks::DISABLE_UPDATER_ENV);
}

}  // namespace
