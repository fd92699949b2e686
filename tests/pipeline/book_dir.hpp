#pragma once
// The folder of the unsettled book, set once per process as start-up does; every test
// binary shares this one (the first setter would win).
#include <filesystem>

#include "api/unsettled_dir.hpp"
#include "support/temp_dir.hpp"

namespace pipeline_test {

inline const std::filesystem::path& book_dir() {
  static const test_support::TempDir DIR_FOR_PROCESS;
  static const bool SET = api::unsettled::DIR.set(DIR_FOR_PROCESS.path());
  (void)SET;
  return DIR_FOR_PROCESS.path();
}

// An empty book for the next test.
inline void clear_book() {
  for (const auto& entry : std::filesystem::directory_iterator(book_dir())) std::filesystem::remove_all(entry.path());
}

}  // namespace pipeline_test
