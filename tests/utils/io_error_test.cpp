/*
 * Checks how an I/O error, built from errno, a bare kind or a custom message, turns into display
 * text, debug text and a shared error code. Two tests provoke real failures of open, so the errno
 * comes from the system instead of a constant. The closing test fixes the code strings that these
 * errors and other helpers report.
 */
#include "utils/io_error.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "utils/error_codes.hpp"

namespace {

TEST(IoError, DisplaysLikeTheOsErrorWithItsNumber) {
  int fd = ::open("/nonexistent-mirn-dir/x", O_RDONLY);
  ASSERT_EQ(fd, -1);
  // Has to follow the failed open closely: another call that sets errno in between would change
  // the error seen here.
  auto e = utils::IoError::last_os_error();
  EXPECT_EQ(e.kind, utils::IoErrorKind::NotFound);
  EXPECT_EQ(e.to_string(), "No such file or directory (os error 2)");
  EXPECT_EQ(e.debug(), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
  // The shared error keeps the full display text, number included, as its detail.
  EXPECT_EQ(e.to_error(), (utils::Error{"not_found", "No such file or directory (os error 2)"}));
}

TEST(IoError, BareKindsAndOwnMessages) {
  struct Row {
    utils::IoError error;
    const char* display;
    const char* debug;
    const char* code;
  } rows[] = {
      {utils::IoError::from_kind(utils::IoErrorKind::Other), "other error", "Kind(Other)", "io"},
      {utils::IoError::from_kind(utils::IoErrorKind::PermissionDenied), "permission denied", "Kind(PermissionDenied)",
       "permission_denied"},
      {utils::IoError::custom(utils::IoErrorKind::InvalidData, "bad manifest"), "bad manifest",
       "Custom { kind: InvalidData, error: \"bad manifest\" }", "invalid_data"},
      {utils::IoError::from_errno(EEXIST), "File exists (os error 17)",
       "Os { code: 17, kind: AlreadyExists, message: \"File exists\" }", "exists"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.error.to_string(), row.display);
    EXPECT_EQ(row.error.debug(), row.debug);
    EXPECT_EQ(row.error.to_error().code, row.code) << row.display;
  }
}

TEST(IoError, LinkRefusedWithNoFollowHasItsOwnKind) {
  test_support::TempDir dir;
  auto target = dir.path() / "target";
  auto link = dir.path() / "link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // The target was never created, so the link dangles. O_NOFOLLOW makes open fail with ELOOP on
  // the link itself; without it, O_CREAT would create the target through the link and return a
  // valid descriptor. The mode 0600 is needed whenever O_CREAT is given.
  int fd = ::open(link.c_str(), O_RDONLY | O_NOFOLLOW | O_CREAT, 0600);
  ASSERT_EQ(fd, -1);
  EXPECT_EQ(utils::IoError::last_os_error().kind, utils::IoErrorKind::FilesystemLoop);
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(SharedErrorCodes, KeepTheirTexts) {
  // Compared by content, as equal pointers would say nothing about the text.
  EXPECT_STREQ(utils::IO, "io");
  EXPECT_STREQ(utils::NOT_FOUND, "not_found");
  EXPECT_STREQ(utils::PERMISSION_DENIED, "permission_denied");
  EXPECT_STREQ(utils::EXISTS, "exists");
  EXPECT_STREQ(utils::INVALID_DATA, "invalid_data");
  EXPECT_STREQ(utils::INVALID_PATH, "invalid_path");
  EXPECT_STREQ(utils::INVALID, "invalid");
  EXPECT_STREQ(utils::REFUSED, "refused");
  EXPECT_STREQ(utils::NOT_ALLOWED, "not_allowed");
  EXPECT_STREQ(utils::TOO_LARGE, "too_large");
  EXPECT_STREQ(utils::TIMEOUT, "timeout");
  EXPECT_STREQ(utils::UNAVAILABLE, "unavailable");
  EXPECT_STREQ(utils::RANDOM, "random");
  EXPECT_STREQ(utils::INVALID_HEX, "invalid_hex");
  EXPECT_STREQ(utils::INVALID_UUID, "invalid_uuid");
  EXPECT_STREQ(utils::INVALID_BASE64, "invalid_base64");
}
