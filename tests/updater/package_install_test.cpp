/*
 * Installs small tar archives built in memory over a fake bundle in a temporary folder and looks
 * at what is left on disk. The fixture makes the old bundle, install_package swaps in the new one
 * or refuses, and siblings lists whatever lies beside it. A success leaves the replaced copy there
 * until remove_replaced_bundles is called; a failure must leave the old program in place and
 * nothing beside it.
 */
#include "updater/package_install.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/ustar.hpp"
#include "updater/error_codes.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::TarEntry;
using test_support::ustar;

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  // Drops the file type bits. If lstat fails, st stays zeroed and the mode is 0, which matches no
  // expected value.
  return st.st_mode & 07777;
}

const TarEntry EXECUTABLE{"mirn.app/Contents/MacOS/mirn", '0', "new build", 0775};

class PackageInstall : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bundle_ / "Contents/MacOS");
    std::ofstream(bundle_ / "Contents/MacOS/mirn") << "old build";
    std::ofstream(bundle_ / "Contents/old-only.txt") << "old";
  }
  std::vector<fs::path> siblings() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path() != bundle_) found.push_back(entry.path());
    }
    return found;
  }

  test_support::TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  fs::path bundle_ = dir_.path() / "mirn.app";
};

TEST_F(PackageInstall, SwapsInTheWholeNewBundleAndCleansUpAtNextStart) {
  const std::string archive = ustar({{"mirn.app/", '5', "", 0755},
                                     {"mirn.app/Contents/", '5', "", 0700},
                                     EXECUTABLE,
                                     {"mirn.app/Contents/Resources/resources/tray.png", '0', "png", 0600}});
  ASSERT_TRUE(updater::install_package(bytes(archive), bundle_));

  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "new build");
  // The installed modes are not the archive's: 0775 becomes 0755 here, the picture's 0600 becomes
  // 0644 and the Contents folder's 0700 becomes 0755.
  EXPECT_EQ(mode_of(bundle_ / "Contents/MacOS/mirn"), 0755u);
  EXPECT_EQ(read(bundle_ / "Contents/Resources/resources/tray.png"), "png");
  EXPECT_EQ(mode_of(bundle_ / "Contents/Resources/resources/tray.png"), 0644u);
  EXPECT_EQ(mode_of(bundle_ / "Contents"), 0755u);
  // The package lacks this file, so its absence shows that the whole folder was replaced, not
  // merged.
  EXPECT_FALSE(fs::exists(bundle_ / "Contents/old-only.txt"));

  auto left = siblings();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read(left[0] / "Contents/MacOS/mirn"), "old build");
  updater::remove_replaced_bundles(bundle_);
  EXPECT_TRUE(siblings().empty());
  EXPECT_TRUE(fs::exists(bundle_ / "Contents/MacOS/mirn"));
}

TEST_F(PackageInstall, RefusesUnsafeOrBrokenArchivesAndKeepsTheRunningBundle) {
  std::string bad_checksum = ustar({EXECUTABLE});
  // The header sum was made with 'm'; 'n' is one higher, so the stored sum no longer fits.
  bad_checksum[0] = 'n';
  std::string truncated = ustar({EXECUTABLE}, false);
  // One 512-byte header and one padded data block make 1024 bytes. The cut at 600 leaves 88 bytes
  // of the block: the nine bytes of content are there, but the padding is not whole.
  truncated.resize(600);
  struct Row {
    const char* name;
    std::string archive;
  };
  // Rows with a forbidden entry put a good executable first, so the refusal cannot come from a
  // missing program.
  const Row rows[] = {
      {"symbolic link", ustar({EXECUTABLE, {"mirn.app/Contents/link", '2', ""}})},
      {"hard link", ustar({EXECUTABLE, {"mirn.app/Contents/hard", '1', ""}})},
      {"device", ustar({EXECUTABLE, {"mirn.app/Contents/dev", '3', ""}})},
      {"parent folder", ustar({EXECUTABLE, {"mirn.app/../evil", '0', "x"}})},
      {"absolute name", ustar({EXECUTABLE, {"/etc/evil", '0', "x"}})},
      {"outside the bundle", ustar({EXECUTABLE, {"other.app/x", '0', "x"}})},
      {"no executable", ustar({{"mirn.app/Contents/MacOS/readme", '0', "x"}})},
      {"executable without its mode", ustar({{"mirn.app/Contents/MacOS/mirn", '0', "x", 0644}})},
      {"bad checksum", bad_checksum},
      {"cut short", truncated},
      {"no end marker", ustar({EXECUTABLE}, false)},
      {"empty", ""},
  };
  for (const auto& row : rows) {
    auto installed = updater::install_package(bytes(row.archive), bundle_);
    ASSERT_FALSE(installed) << row.name;
    EXPECT_EQ(installed.error().code, updater::PACKAGE) << row.name;
    EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "old build") << row.name;
    EXPECT_TRUE(siblings().empty()) << row.name;
  }
  // siblings looks only inside the temporary folder; this looks one level above it.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil"));
}

TEST_F(PackageInstall, LeavesNothingBehindWhenUnpackingFails) {
  // Two entries for one file: the second cannot be created.
  const std::string archive = ustar({EXECUTABLE, EXECUTABLE});
  auto installed = updater::install_package(bytes(archive), bundle_);
  ASSERT_FALSE(installed);
  // The first entry was acceptable by itself, so a partly unpacked copy must neither reach the
  // bundle nor stay beside it.
  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "old build");
  EXPECT_TRUE(siblings().empty());
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(UpdaterErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(updater::PACKAGE, "package");
  EXPECT_STREQ(updater::STATUS, "status");
  EXPECT_STREQ(updater::MANIFEST, "manifest");
  EXPECT_STREQ(updater::VERSION_MISMATCH, "version_mismatch");
}
