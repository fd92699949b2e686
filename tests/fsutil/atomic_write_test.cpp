/*
 * Checks that a write either replaces a file whole or leaves it as it was, using real files in a
 * temporary folder. The usual course is to put something at the target or at the temporary name,
 * call the writer, then compare the error code, the bytes and the names left in the folder,
 * because a forgotten temporary counts as a failure too. Options select a fixed temporary name, a
 * write that never replaces, and the creation of missing parents. The last test covers the
 * clean-up of temporaries that earlier writes left behind.
 */
#include "fsutil/atomic_write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs_helpers.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"
#include "utils/error_codes.hpp"

namespace {

using fsutil_test::get;
using fsutil_test::mode_of;
using fsutil_test::names_in;
using fsutil_test::put;
using test_support::FileSizeLimit;
using ::testing::ElementsAre;

// Each test gets a new fixture and so an empty folder; the target is only a path until a test
// creates it. It is built from tmp, which must stay declared first.
class AtomicWrite : public ::testing::Test {
 protected:
  test_support::TempDir tmp;
  std::filesystem::path target = tmp.path() / "store.json";
};

TEST_F(AtomicWrite, ReplacesExistingFileWithMode0600AndLeavesNoTemporary) {
  // The old file is given mode 0644 next, so the 0600 expected later shows that the mode is not
  // taken over from the file being replaced.
  put(target, "old");
  ::chmod(target.c_str(), 0644);
  mode_t old_mask = ::umask(0077);

  ASSERT_TRUE(fsutil::atomic_write(target, "new content"));
  ::umask(old_mask);

  EXPECT_EQ(get(target), "new content");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("store.json"));
}

TEST_F(AtomicWrite, CreatesMissingFileWithMode0600EvenUnderAWideUmask) {
  // A umask of zero removes no bits, so 0600 can only come from the writer itself. The old mask
  // returns before the first assertion, because a failed one leaves the test at once and the mask
  // applies to the whole process.
  mode_t old_mask = ::umask(0);
  auto r = fsutil::atomic_write(target, "{}");
  ::umask(old_mask);

  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(get(target), "{}");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(AtomicWrite, FailedWriteKeepsOldContentAndRemovesTemporary) {
  put(target, "old");
  std::string big(64 * 1024, 'x');
  utils::Result<void> r;
  {
    // The content is 64 KiB and the limit 1024 bytes, so the write fails after it has begun. The
    // inner block ends the limit before the checks run.
    FileSizeLimit limit(1024);
    r = fsutil::atomic_write(target, big);
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, utils::IO);
  EXPECT_THAT(r.error().detail, ::testing::HasSubstr("errno 27"));  // EFBIG
  EXPECT_EQ(get(target), "old");
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("store.json"));
}

TEST_F(AtomicWrite, StaleNamedTemporaryIsReplacedAndGone) {
  // The leftover is made read-only with mode 0444, so the writer cannot count on opening it for
  // writing and has to replace it.
  put(tmp.path() / "store.json.tmp", "half-written leftover");
  ::chmod((tmp.path() / "store.json.tmp").c_str(), 0444);

  auto r = fsutil::atomic_write(target, "fresh", {.temp_name = "store.json.tmp"});

  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(get(target), "fresh");
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("store.json"));
}

TEST_F(AtomicWrite, NamedTemporaryThatIsAFolderFailsAndTargetStays) {
  put(target, "old");
  // A folder cannot be removed the way a stale file can, so the write fails before it touches the
  // target.
  std::filesystem::create_directory(tmp.path() / "store.json.tmp");

  auto r = fsutil::atomic_write(target, "new", {.temp_name = "store.json.tmp"});

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, utils::IO);
  EXPECT_EQ(get(target), "old");
}

TEST_F(AtomicWrite, NamedTemporaryThatIsALinkIsRemovedNotFollowed) {
  std::filesystem::path outside = tmp.path() / "outside";
  put(outside, "keep me");
  // If the writer opened this name and followed the link, "new" would land in the outside file.
  // The link itself has to go, as the final list of names confirms.
  std::filesystem::create_symlink(outside, tmp.path() / "store.json.tmp");

  ASSERT_TRUE(fsutil::atomic_write(target, "new", {.temp_name = "store.json.tmp"}));

  EXPECT_EQ(get(outside), "keep me");
  EXPECT_EQ(get(target), "new");
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("outside", "store.json"));
}

TEST_F(AtomicWrite, RefusesWhatIsNotAPlainFileInPlaceOfTheTarget) {
  struct Row {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so a row cannot use
    // variables of the test and gets both paths as arguments.
    void (*make)(const std::filesystem::path& target, const std::filesystem::path& outside);
    const char* code;
  };
  const Row rows[] = {
      {"link to a file", [](auto& t, auto& o) { std::filesystem::create_symlink(o, t); }, "is_link"},
      {"dangling link", [](auto& t, auto& o) { std::filesystem::create_symlink(o / "gone", t); }, "is_link"},
      {"folder", [](auto& t, auto&) { std::filesystem::create_directory(t); }, "not_regular"},
      {"pipe", [](auto& t, auto&) { ::mkfifo(t.c_str(), 0600); }, "not_regular"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs its own folder, since the entry made by the row before would still occupy the
    // name.
    test_support::TempDir dir;
    std::filesystem::path t = dir.path() / "store.json";
    std::filesystem::path outside = dir.path() / "outside";
    put(outside, "target of the link");
    row.make(t, outside);

    auto r = fsutil::atomic_write(t, "new");

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, row.code);
    EXPECT_EQ(get(outside), "target of the link");
    // The two names are the refused entry and the outside file, so nothing was removed and no
    // temporary stayed. The entry itself is not read, as opening a pipe without a writer would
    // block.
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
  }
}

// The folder is opened to all users so that the child may create files in it. The refusal then has
// to come from the target's own mode 0200, which allows no reading.
TEST_F(AtomicWrite, UnreadableTargetIsNeverReplaced) {
  ::chmod(tmp.path().c_str(), 0777);
  put(target, "data we could not load");
  ::chmod(target.c_str(), 0200);

  EXPECT_TRUE(fsutil_test::as_unprivileged_user([&] {
    // This runs in a child, so the outcome travels back as one boolean instead of through
    // assertions.
    auto r = fsutil::atomic_write(target, "defaults");
    return !r && r.error().code == utils::PERMISSION_DENIED;
  }));
  EXPECT_EQ(get(target), "data we could not load");
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("store.json"));
}

TEST_F(AtomicWrite, WriteOnceNeverReplacesAnExistingFile) {
  std::filesystem::path exported = tmp.path() / "archive.json";
  ASSERT_TRUE(fsutil::atomic_write(exported, "first", {.write_once = true}));
  EXPECT_EQ(mode_of(exported), 0600u);

  // In this mode an existing file is an error of its own, and the first content has to survive.
  auto r = fsutil::atomic_write(exported, "second", {.write_once = true});

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, utils::EXISTS);
  EXPECT_EQ(get(exported), "first");
  EXPECT_THAT(names_in(tmp.path()), ElementsAre("archive.json"));
}

TEST_F(AtomicWrite, WriteOnceRefusesADanglingLinkInsteadOfWritingThroughIt) {
  std::filesystem::path exported = tmp.path() / "archive.json";
  // A check that follows links would call this name free and the write would create the file it
  // points to. The entry itself counts as existing here, so the code is EXISTS and not the link
  // error of a replacing write.
  std::filesystem::create_symlink(tmp.path() / "elsewhere.json", exported);

  auto r = fsutil::atomic_write(exported, "data", {.write_once = true});

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, utils::EXISTS);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "elsewhere.json"));
}

TEST_F(AtomicWrite, CreatesMissingParentsPrivateOnlyWhenAsked) {
  std::filesystem::path deep = tmp.path() / "a" / "b" / "store.json";

  // Without the option a missing parent is an error; the same path then works once parents are
  // asked for, and both new levels are 0700.
  auto without = fsutil::atomic_write(deep, "x");
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().code, utils::NOT_FOUND);

  ASSERT_TRUE(fsutil::atomic_write(deep, "x", {.create_parents = true}));
  EXPECT_EQ(get(deep), "x");
  EXPECT_EQ(mode_of(tmp.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(tmp.path() / "a" / "b"), 0700u);
}

TEST_F(AtomicWrite, PathWithoutFileNameOrBadTemporaryNameIsInvalid) {
  // None of these ends in the name of a file: the last part is empty, or a dot entry that stands
  // for a folder.
  for (const char* p : {"", "/tmp/", "..", "."}) {
    SCOPED_TRACE(p);
    auto r = fsutil::atomic_write(p, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, utils::INVALID_PATH);
  }
  put(target, "old");
  // A temporary name must be a plain name in the target's own folder, because a rename is atomic
  // only within one file system. The target's own name is refused as well, since writing there
  // would destroy the old content first.
  for (const char* temp : {"../store.json.tmp", "sub/store.json.tmp", "..", "store.json"}) {
    SCOPED_TRACE(temp);
    auto r = fsutil::atomic_write(target, "x", {.temp_name = temp});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, utils::INVALID_PATH);
  }
  EXPECT_EQ(get(target), "old");
}

// Only the writer's own random names go, and only as regular files: a link is removed
// as nothing, and a name that merely looks alike stays.
TEST_F(AtomicWrite, LeftoverRandomTemporariesAreRemovedAndNothingElse) {
  // The pattern is a dot, the target's name, a dot, 16 lowercase hex digits and ".tmp". The second
  // name starts with two dots because its target is itself called ".done".
  const std::vector<std::string> leftovers = {".store.json.0123456789abcdef.tmp", "..done.fedcba9876543210.tmp"};
  // Each name misses the pattern in one way: capital digits, 15 digits, no leading dot, no target
  // name, no random part, another ending.
  const std::vector<std::string> others = {
      ".store.json.0123456789ABCDEF.tmp",
      ".store.json.0123456789abcde.tmp",
      "store.json.0123456789abcdef.tmp",
      ".0123456789abcdef.tmp",
      "store.json.tmp",
      ".store.json.0123456789abcdef.part",
  };
  for (const auto& name : leftovers) put(tmp.path() / name, "half");
  for (const auto& name : others) put(tmp.path() / name, "kept");
  put(tmp.path() / "elsewhere", "kept");
  // The link and the folder below have well-formed names, so only their type keeps them from being
  // removed.
  std::filesystem::create_symlink(tmp.path() / "elsewhere", tmp.path() / ".link.1111111111111111.tmp");
  std::filesystem::create_directory(tmp.path() / ".dir.2222222222222222.tmp");

  EXPECT_EQ(fsutil::remove_stale_temporaries(tmp.path()), leftovers.size());
  for (const auto& name : others) EXPECT_EQ(get(tmp.path() / name), "kept") << name;
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / ".link.1111111111111111.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / ".dir.2222222222222222.tmp"));
  EXPECT_EQ(get(tmp.path() / "elsewhere"), "kept");
  // Six similar names stay, plus the outside file, the link and the folder: nine entries.
  EXPECT_EQ(names_in(tmp.path()).size(), others.size() + 3);
}

}  // namespace
