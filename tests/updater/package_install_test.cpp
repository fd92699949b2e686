#include "updater/package_install.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct TarEntry {
  std::string name;
  char type = '0';
  std::string data;
  unsigned mode = 0644;
};

// A ustar archive as packaging tools write it.
std::string tar(const std::vector<TarEntry>& entries, bool end_marker = true) {
  std::string out;
  for (const auto& entry : entries) {
    std::string header(512, '\0');
    header.replace(0, std::min<std::size_t>(entry.name.size(), 100), entry.name.substr(0, 100));
    header.replace(100, 8, fmt::format("{:07o}", entry.mode) + '\0');
    header.replace(108, 8, std::string("0000000\0", 8));
    header.replace(116, 8, std::string("0000000\0", 8));
    header.replace(124, 12, fmt::format("{:011o}", entry.data.size()) + '\0');
    header.replace(136, 12, std::string("00000000000\0", 12));
    header[156] = entry.type;
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    header.replace(148, 8, fmt::format("{:06o}", sum) + '\0' + ' ');
    out += header + entry.data + std::string((512 - entry.data.size() % 512) % 512, '\0');
  }
  if (end_marker) out += std::string(1024, '\0');
  return out;
}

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
  fs::path bundle_ = dir_.path() / "mirn.app";
};

TEST_F(PackageInstall, SwapsInTheWholeNewBundleAndCleansUpAtNextStart) {
  const std::string archive = tar({{"mirn.app/", '5', "", 0755},
                                   {"mirn.app/Contents/", '5', "", 0700},
                                   EXECUTABLE,
                                   {"mirn.app/Contents/Resources/resources/tray.png", '0', "png", 0600}});
  ASSERT_TRUE(updater::install_package(bytes(archive), bundle_));

  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "new build");
  EXPECT_EQ(mode_of(bundle_ / "Contents/MacOS/mirn"), 0755u);
  EXPECT_EQ(read(bundle_ / "Contents/Resources/resources/tray.png"), "png");
  EXPECT_EQ(mode_of(bundle_ / "Contents/Resources/resources/tray.png"), 0644u);
  EXPECT_EQ(mode_of(bundle_ / "Contents"), 0755u);
  EXPECT_FALSE(fs::exists(bundle_ / "Contents/old-only.txt"));

  auto left = siblings();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read(left[0] / "Contents/MacOS/mirn"), "old build");
  updater::remove_replaced_bundles(bundle_);
  EXPECT_TRUE(siblings().empty());
  EXPECT_TRUE(fs::exists(bundle_ / "Contents/MacOS/mirn"));
}

TEST_F(PackageInstall, RefusesUnsafeOrBrokenArchivesAndKeepsTheRunningBundle) {
  std::string bad_checksum = tar({EXECUTABLE});
  bad_checksum[0] = 'n';
  std::string truncated = tar({EXECUTABLE}, false);
  truncated.resize(600);
  struct Row {
    const char* name;
    std::string archive;
  };
  const Row rows[] = {
      {"symbolic link", tar({EXECUTABLE, {"mirn.app/Contents/link", '2', ""}})},
      {"hard link", tar({EXECUTABLE, {"mirn.app/Contents/hard", '1', ""}})},
      {"device", tar({EXECUTABLE, {"mirn.app/Contents/dev", '3', ""}})},
      {"parent folder", tar({EXECUTABLE, {"mirn.app/../evil", '0', "x"}})},
      {"absolute name", tar({EXECUTABLE, {"/etc/evil", '0', "x"}})},
      {"outside the bundle", tar({EXECUTABLE, {"other.app/x", '0', "x"}})},
      {"no executable", tar({{"mirn.app/Contents/MacOS/readme", '0', "x"}})},
      {"executable without its mode", tar({{"mirn.app/Contents/MacOS/mirn", '0', "x", 0644}})},
      {"bad checksum", bad_checksum},
      {"cut short", truncated},
      {"no end marker", tar({EXECUTABLE}, false)},
      {"empty", ""},
  };
  for (const auto& row : rows) {
    auto installed = updater::install_package(bytes(row.archive), bundle_);
    ASSERT_FALSE(installed) << row.name;
    EXPECT_EQ(installed.error().code, "package") << row.name;
    EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "old build") << row.name;
    EXPECT_TRUE(siblings().empty()) << row.name;
  }
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil"));
}

TEST_F(PackageInstall, LeavesNothingBehindWhenUnpackingFails) {
  // Two entries for one file: the second cannot be created.
  const std::string archive = tar({EXECUTABLE, EXECUTABLE});
  auto installed = updater::install_package(bytes(archive), bundle_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "old build");
  EXPECT_TRUE(siblings().empty());
}

}  // namespace
