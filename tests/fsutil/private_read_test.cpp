/*
 * Checks a reader that returns the whole content of a plain file or an error that says what stood
 * in its place. The tests place a file, link, folder or pipe at the path, read it with a size
 * limit or the default one, and compare the error code. They also pass errors to is_missing, which
 * must hold only when nothing is there, so that a caller can tell an absent file from one it
 * failed to read.
 */
#include "fsutil/private_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs_helpers.hpp"
#include "fsutil/error_codes.hpp"
#include "fsutil/os_error.hpp"
#include "support/temp_dir.hpp"
#include "utils/error_codes.hpp"

namespace {

using fsutil_test::get;
using fsutil_test::put;

TEST(ReadPrivate, ReadsAWholeFileUpToItsLimit) {
  test_support::TempDir tmp;
  std::filesystem::path p = tmp.path() / "store.json";
  put(p, "twelve bytes");

  // The content is exactly 12 bytes long, so the limit is inclusive; the table below shows 13
  // bytes being refused.
  auto exact = fsutil::read_private(p, 12);
  ASSERT_TRUE(exact) << exact.error().detail;
  EXPECT_EQ(*exact, "twelve bytes");

  put(tmp.path() / "empty", "");
  // An empty file is a success with an empty string, not an error.
  auto empty = fsutil::read_private(tmp.path() / "empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST(ReadPrivate, ReportsWhatIsInPlaceOfTheFileDistinctlyFromAMissingFile) {
  struct Row {
    const char* name;
    void (*make)(const std::filesystem::path& p, const std::filesystem::path& outside);
    const char* code;
  };
  const Row rows[] = {
      {"nothing there", [](auto&, auto&) {}, "not_found"},
      {"link to a readable file", [](auto& p, auto& o) { std::filesystem::create_symlink(o, p); }, "is_link"},
      {"folder", [](auto& p, auto&) { std::filesystem::create_directory(p); }, "not_regular"},
      {"pipe without a writer", [](auto& p, auto&) { ::mkfifo(p.c_str(), 0600); }, "not_regular"},
      {"file above the limit", [](auto& p, auto&) { put(p, std::string(13, 'x')); }, "too_large"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::TempDir tmp;
    std::filesystem::path p = tmp.path() / "store.json";
    std::filesystem::path outside = tmp.path() / "outside";
    // The outside file is readable, so only the link itself can be the reason for the refusal in
    // the link row.
    put(outside, "secret elsewhere");
    row.make(p, outside);

    auto r = fsutil::read_private(p, 12);

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, row.code);
    // The code is turned into a string because comparing two character pointers would compare
    // addresses. The result is true for the first row alone.
    EXPECT_EQ(fsutil::is_missing(r.error()), std::string(row.code) == "not_found");
    EXPECT_EQ(get(outside), "secret elsewhere");
  }
}

TEST(ReadPrivate, ParentThatIsAFileIsNotMissing) {
  test_support::TempDir tmp;
  // The system reports a file in the middle of a path differently from an absent name. Treating it
  // as missing would hide that something is wrong with the folder.
  put(tmp.path() / "data", "a file, not a folder");

  auto r = fsutil::read_private(tmp.path() / "data" / "store.json");

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, fsutil::NOT_DIRECTORY);
  EXPECT_FALSE(fsutil::is_missing(r.error()));
}

// Root reads every file, so the unreadable case runs as an unprivileged user in a child.
TEST(ReadPrivate, FileWithoutReadPermissionIsPermissionDenied) {
  test_support::TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  std::filesystem::path p = tmp.path() / "store.json";
  put(p, "{}");
  ::chmod(p.c_str(), 0200);

  // The folder's mode 0755 lets the other user reach the file, so the refusal comes from the
  // file's own 0200. The checks are joined into one boolean because that is what the child hands
  // back.
  EXPECT_TRUE(fsutil_test::as_unprivileged_user([&] {
    auto r = fsutil::read_private(p);
    return !r && r.error().code == utils::PERMISSION_DENIED && !fsutil::is_missing(r.error()) &&
           r.error().detail.find("errno 13") != std::string::npos;
  }));
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(FsutilErrorCodes, KeepTheirTexts) {
  // The check compares characters, not pointers, so it depends on the text alone.
  EXPECT_STREQ(fsutil::IS_LINK, "is_link");
  EXPECT_STREQ(fsutil::NOT_REGULAR, "not_regular");
  EXPECT_STREQ(fsutil::NOT_DIRECTORY, "not_directory");
}
