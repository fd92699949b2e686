// The coding-agent signal folder on a real file system, with the real inotify watcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "roam/hook.hpp"
#include "roam/pet_rig.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = roam::RoamMsg::Kind;
using roam_test::PetRig;
namespace fs = std::filesystem;

// Creates the file, but not its folder: with the folder missing the stream fails silently and no
// file appears.
void touch(const fs::path& path) { std::ofstream(path).put('\n'); }

// Throws when the folder does not exist, so an empty answer also means that the folder is still
// there.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  return out;
}

TEST(PetHookFolder, DrainRemovesEverythingAndAnswersTheMarkersOnly) {
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "pet";
  fs::create_directories(folder / "done");  // a folder of a marker's name raises nothing
  touch(folder / "done" / "inside");
  touch(folder / "needs_you");
  touch(folder / "notes.txt");
  auto flags = roam::hook::drain_hook_folder(folder);
  // Comparing the whole vector rules out a second flag from the done folder, which has to go
  // together with the file inside it.
  EXPECT_EQ(flags, std::vector{roam::brain::Flag::NeedsYou});
  EXPECT_TRUE(entries(folder).empty());
  // A folder that does not exist is an ordinary case: no flags and no exception.
  EXPECT_TRUE(roam::hook::drain_hook_folder(dir.path() / "missing").empty());
}

class PetSignals : public ::testing::Test {
 protected:
  PetSignals() {
    // Stored before any test calls start, so the hook is on from the first pass. EXPECT is used
    // because a fatal assertion returns from its function, which a constructor does not allow.
    EXPECT_TRUE(rig.settings.store.update([](settings::AppSettings& s) { s.pet_roam.hook = true; }));
  }
  fs::path folder() const { return rig.settings.folder / "pet"; }
  // Waits for the watcher's message and hands it to the loop.
  bool watcher_reports() {
    // The watcher lives in real time while the rig's clock is a fake one, so the wait needs the
    // real clock. The 20 s are only an upper limit; a message ends the wait at once.
    auto m = rig.inbox->recv_until(utils::real_clock(), utils::real_clock().now() + 20s);
    if (!m) return false;
    EXPECT_EQ(m->kind, Kind::Flags);
    rig.loop->handle(std::move(*m));
    rig.settle();
    return true;
  }
  PetRig rig;
};

TEST_F(PetSignals, AMarkerRaisesItsFlagOnceAndLeavesTheFolderEmpty) {
  rig.start();
  touch(rig.settings.folder / "pet_early");  // unrelated file beside the folder
  rig.bring_out();
  ASSERT_TRUE(fs::is_directory(folder()));
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the owner's alone.
  EXPECT_EQ(st.st_mode & 0777, 0700U);

  touch(folder() / "done");
  ASSERT_TRUE(watcher_reports());
  EXPECT_TRUE(rig.status().hook_seen);
  EXPECT_TRUE(entries(folder()).empty());
  // Counted after the first report, so a second flag from the same marker would show as a further
  // event.
  const auto done_flags = rig.telemetry.snapshot().events.size();
  // The removal wakes the watcher again; the next read finds nothing.
  while (auto m = rig.inbox->recv_until(utils::real_clock(), utils::real_clock().now() + 200ms)) {
    rig.loop->handle(std::move(*m));
  }
  EXPECT_EQ(rig.telemetry.snapshot().events.size(), done_flags);
  EXPECT_TRUE(rig.state().daily.hook_seen);
}

TEST_F(PetSignals, AMarkerLeftFromBeforeIsRemovedWithoutAFlag) {
  fs::create_directories(folder());
  touch(folder() / "done");
  // The marker is already there when the pet starts. It says nothing about the present run, so it
  // is cleared without setting hook_seen.
  rig.start();
  rig.bring_out();
  EXPECT_TRUE(entries(folder()).empty());
  EXPECT_FALSE(rig.status().hook_seen);
}

TEST_F(PetSignals, ALinkInTheFolderPlaceIsReplacedAndItsTargetLeftAlone) {
  test_support::TempDir elsewhere;
  touch(elsewhere.path() / "keep");
  fs::create_directories(rig.settings.folder);
  // Following this link while clearing the folder would delete the file called keep, which belongs
  // to someone else.
  fs::create_directory_symlink(elsewhere.path(), folder());
  rig.start();
  rig.bring_out();
  EXPECT_FALSE(fs::is_symlink(folder()));
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep"));

  // Turning hook off removes a link as a link.
  fs::remove_all(folder());
  fs::create_directory_symlink(elsewhere.path(), folder());
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.hook = false; });
  // symlink_status looks at the link itself. Plain exists on the path would follow it and answer
  // for the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder())));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep"));
}

TEST_F(PetSignals, ADeletedFolderIsMadeAgainWithANewWatcher) {
  rig.start();
  rig.bring_out();
  // An inotify watch ends with the folder it was set on, so a folder made again under the same
  // name needs a new one. The report for needs_you below shows that it has one.
  fs::remove_all(folder());
  rig.send(Kind::SettingsChanged);  // any availability refresh
  ASSERT_TRUE(fs::is_directory(folder()));
  touch(folder() / "needs_you");
  ASSERT_TRUE(watcher_reports());
  EXPECT_TRUE(rig.status().hook_seen);
  EXPECT_TRUE(entries(folder()).empty());
}

TEST_F(PetSignals, TurningHookOffRemovesTheFolder) {
  rig.start();
  rig.bring_out();
  touch(folder() / "notes.txt");
  rig.change_settings([](settings::AppSettings& s) { s.pet_roam.hook = false; });
  // The folder goes even with a file in it that is no marker.
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
