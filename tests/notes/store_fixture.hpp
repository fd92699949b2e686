#pragma once
// A private app data folder, a fake clock and plain file looks that bypass the stores.
#include <filesystem>

#include "fsutil/fs_helpers.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace store_test {

using fsutil_test::get;
using fsutil_test::names_in;
using fsutil_test::put;

struct Env {
  test_support::TempDir temp;
  std::filesystem::path app_data = temp.path() / "app.mirn.mac";
  // 2023-11-14 22:13:20.123 UTC.
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::milliseconds{1'700'000'000'123}}};
};

}  // namespace store_test
