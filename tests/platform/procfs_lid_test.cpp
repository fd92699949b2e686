// The ACPI lid state read from a procfs-shaped folder.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/procfs_lid.hpp"
#include "support/temp_dir.hpp"

namespace {

// Points ProcfsLid at a temporary folder and checks its answer with no lid folder at all and then
// for each content of one lid's state file.
TEST(ProcfsLid, ReadsTheStateLineAndTreatsNoLidAsUnknown) {
  test_support::TempDir dir;
  const auto root = dir.path() / "lid";
  EXPECT_EQ(platform::ProcfsLid(root).state(), platform::LidState::Unknown);
  std::filesystem::create_directories(root / "LID0");
  struct Row {
    const char* line;
    platform::LidState expected;
  };
  for (const Row& row : {Row{"state:      open\n", platform::LidState::Open},
                         Row{"state:      closed\n", platform::LidState::Closed}, Row{"", platform::LidState::Unknown}}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(root / "LID0" / "state", std::ios::trunc) << row.line;
    EXPECT_EQ(platform::ProcfsLid(root).state(), row.expected) << row.line;
  }
}

}  // namespace
