#pragma once
// Builds ustar archives the way packaging tools write them, for update package tests.
#include <string>
#include <vector>

namespace test_support {

struct TarEntry {
  std::string name;
  char type = '0';  // '0' file, '5' folder, '1'/'2' links, '3' device
  std::string data;
  unsigned mode = 0644;
};

// The archive, ending with the two zero blocks unless `end_marker` is false.
std::string ustar(const std::vector<TarEntry>& entries, bool end_marker = true);

}  // namespace test_support
