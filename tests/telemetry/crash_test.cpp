// Crash lines written by the internal-check path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <source_location>

#include "support/temp_dir.hpp"
#include "telemetry/crash.hpp"

namespace {

using namespace telemetry;

// A missing file reads as an empty string, so comparing with an expected line also proves that the
// file exists.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the permission bits alone, or 0 when the file cannot be examined. It follows links, so
// callers pass the real file.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// FNV-1a mixes each byte in before it multiplies. FNV-1 does the two steps the other way round and
// gives another value already for the single letter "a".
TEST(CrashHash, IsFnv1aOfTheLocationAsEightHexDigits) {
  struct Row {
    std::string_view text, hash;
  } rows[] = {{"", "811c9dc5"}, {"a", "e40c292c"}, {"foobar", "bf9cf968"}};
  for (const auto& row : rows) EXPECT_EQ(crash_hash(row.text), row.hash) << row.text;
}

// Everything up to and including `_deps/` is cut, so the same library line gives the same
// location, and thus the same hash, whatever folder it was built in. A path without that part is
// kept whole.
TEST(CrashHash, LibraryPathsStartAfterTheDependencyCache) {
  struct Row {
    std::string_view file;
    unsigned line;
    std::string_view location;
  } rows[] = {
      {"src/telemetry/upload.cpp", 12, "src/telemetry/upload.cpp:12"},
      {"/home/builder/mirn/build/_deps/kissfft-src/kiss_fft.c", 7, "kissfft-src/kiss_fft.c:7"},
      {"/srv/ci/other/_deps/kissfft-src/kiss_fft.c", 7, "kissfft-src/kiss_fft.c:7"},
  };
  for (const auto& row : rows) EXPECT_EQ(crash_location(row.file, row.line), row.location) << row.file;
}

TEST(CrashReport, OneLinePerLocationPerProcessWhileTheFileIsSmall) {
  test_support::TempDir dir;
  // The location is captured once and passed to every call. Calling current() again on another
  // line would name a different place and defeat the repeat check.
  auto here = std::source_location::current();
  auto line = crash_hash(crash_location(here.file_name(), here.line())) + " 4.0.0\n";
  {
    CrashReporter reporter(dir.path(), "4.0.0");
    reporter.write_crash_report(here);
    // The reporter remembers the location, so this second call adds nothing and the file holds a
    // single line.
    reporter.write_crash_report(here);
    EXPECT_EQ(read_file(dir.path() / "telemetry.crash"), line);
    EXPECT_EQ(mode_of(dir.path() / "telemetry.crash"), 0600u);
  }
  // A later run reports the same place again.
  CrashReporter next_run(dir.path(), "4.0.0");
  // A new reporter stands for a new process: its memory is empty, so it appends a second,
  // identical line to the file left by the first.
  next_run.write_crash_report(here);
  EXPECT_EQ(read_file(dir.path() / "telemetry.crash"), line + line);
}

// The size is checked before the write, not after it. At 1023 bytes a whole line is still appended
// and the file ends at 1038; at 1024 nothing is added.
TEST(CrashReport, StopsAtAKibibyteButStillCountsTheLocation) {
  struct Row {
    std::size_t existing;
    bool appended;
  } rows[] = {{1020, true}, {1023, true}, {1024, false}, {4000, false}};
  for (const auto& row : rows) {
    test_support::TempDir dir;
    std::ofstream(dir.path() / "telemetry.crash") << std::string(row.existing, 'x');
    CrashReporter reporter(dir.path(), "4.0.0");
    auto where = std::source_location::current();
    reporter.write_crash_report(where);
    auto size = std::filesystem::file_size(dir.path() / "telemetry.crash");
    // A line is 15 bytes: 8 hash digits, a space, the 5 characters of "4.0.0" and a line feed.
    EXPECT_EQ(size, row.appended ? row.existing + 15 : row.existing) << row.existing;
    // Handled either way: removing the file does not bring the location back this run.
    std::filesystem::remove(dir.path() / "telemetry.crash");
    reporter.write_crash_report(where);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "telemetry.crash")) << row.existing;
  }
}

// Covers both ways a link could lead a write outside the folder: appending to an existing target,
// and creating the target of a dangling link.
TEST(CrashReport, NeverWritesThroughALinkInTheFilesPlace) {
  struct Row {
    const char* name;
    bool dangling;
  } rows[] = {{"link to a file", false}, {"dangling link", true}};
  for (const auto& row : rows) {
    test_support::TempDir dir, outside;
    auto decoy = outside.path() / "decoy";
    if (!row.dangling) {
      std::ofstream(decoy) << "precious";
      std::filesystem::permissions(decoy, std::filesystem::perms(0644));
    }
    std::filesystem::create_symlink(decoy, dir.path() / "telemetry.crash");
    CrashReporter reporter(dir.path(), "4.0.0");
    reporter.write_crash_report(std::source_location::current());
    // The link itself must also survive, so the reporter gives up instead of replacing it with a
    // file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "telemetry.crash")) << row.name;
    if (row.dangling) {
      // exists() follows links, but here it is asked about the target path itself, which a write
      // through the dangling link would have created.
      EXPECT_FALSE(std::filesystem::exists(decoy)) << row.name;
    } else {
      EXPECT_EQ(read_file(decoy), "precious") << row.name;
      EXPECT_EQ(mode_of(decoy), 0644u) << row.name;
    }
  }
}

}  // namespace
