#pragma once
// A private app data folder, a fake clock and plain file looks that bypass the stores.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace store_test {

inline void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string get(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

struct Env {
  test_support::TempDir temp;
  std::filesystem::path app_data = temp.path() / "app.mirn.mac";
  // 2023-11-14 22:13:20.123 UTC.
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::milliseconds{1'700'000'000'123}}};
};

}  // namespace store_test
