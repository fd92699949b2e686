/*
 * Compares two ways to get a folder that only its owner can enter. Both create each missing level
 * with mode 0700; they differ on a last folder that already exists, which create_private_dirs
 * leaves as it is and ensure_private_dir narrows. The tests set wide modes on purpose, so an
 * unwanted or a missing change shows in the mode bits.
 */
#include "fsutil/private_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs_helpers.hpp"
#include "fsutil/error_codes.hpp"
#include "support/temp_dir.hpp"

namespace {

using fsutil_test::mode_of;
using fsutil_test::put;

// Setting the umask returns the old one, which the destructor puts back. This also works when a
// failed assertion leaves the test early, so later tests in the process are not affected.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(PrivateDir, CreatesMissingParentsWith0700AndLeavesExistingOnesAlone) {
  test_support::TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  // With no bits masked, the 0700 of the new folders must come from the function. The parent was
  // set to 0755 just before, so a change to it would be noticed.
  UmaskGuard mask(0);
  std::filesystem::path dir = tmp.path() / "Library" / "Application Support" / "app";

  ASSERT_TRUE(fsutil::create_private_dirs(dir));

  EXPECT_EQ(mode_of(tmp.path()), 0755u);
  EXPECT_EQ(mode_of(tmp.path() / "Library"), 0700u);
  EXPECT_EQ(mode_of(tmp.path() / "Library" / "Application Support"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_TRUE(fsutil::create_private_dirs(dir)) << "an existing folder is fine";
}

TEST(PrivateDir, EnsureSetsAnExistingFolderTo0700) {
  test_support::TempDir tmp;
  std::filesystem::path dir = tmp.path() / "queue";
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0755);

  // The same folder goes through both functions in turn: the first succeeds and keeps 0755, the
  // second changes it to 0700.
  ASSERT_TRUE(fsutil::create_private_dirs(dir));
  EXPECT_EQ(mode_of(dir), 0755u);
  ASSERT_TRUE(fsutil::ensure_private_dir(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(PrivateDir, ALinkInPlaceOfTheFolderLeavesItsTargetAlone) {
  test_support::TempDir tmp;
  std::filesystem::path target = tmp.path() / "elsewhere";
  std::filesystem::create_directory(target);
  ::chmod(target.c_str(), 0755);
  std::filesystem::path dir = tmp.path() / "recordings";
  // A mode change through this path would act on the folder behind the link. The call has to
  // succeed without making one.
  std::filesystem::create_directory_symlink(target, dir);

  ASSERT_TRUE(fsutil::ensure_private_dir(dir)) << "the folder it leads to still works";
  EXPECT_EQ(mode_of(target), 0755u) << "the target is not ours to narrow";
  EXPECT_TRUE(std::filesystem::is_symlink(dir));
}

TEST(PrivateDir, FileOnTheWayIsNotADirectory) {
  test_support::TempDir tmp;
  put(tmp.path() / "Library", "a file");

  // Both functions share one signature, so a single pointer type serves the loop. Here the file
  // stands in the middle of the path.
  for (auto* make : {&fsutil::create_private_dirs, &fsutil::ensure_private_dir}) {
    auto r = (*make)(tmp.path() / "Library" / "Logs");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, fsutil::NOT_DIRECTORY);
  }
  // Now the file is the last part of the path. It exists, but it must not pass for a folder that
  // is already there.
  auto last = fsutil::ensure_private_dir(tmp.path() / "Library");
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().code, fsutil::NOT_DIRECTORY);
}

}  // namespace
