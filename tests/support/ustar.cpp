/*
 * Writes each entry as a 512-byte header followed by its data, zero-padded to a whole block.
 */
#include "support/ustar.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace test_support {

std::string ustar(const std::vector<TarEntry>& entries, bool end_marker) {
  std::string out;
  for (const auto& entry : entries) {
    std::string header(512, '\0');
    header.replace(0, std::min<std::size_t>(entry.name.size(), 100), entry.name.substr(0, 100));
    // Seven octal digits and a NUL fill the field: 0644 becomes "0000644".
    header.replace(100, 8, fmt::format("{:07o}", entry.mode) + '\0');
    header.replace(108, 8, std::string("0000000\0", 8));
    header.replace(116, 8, std::string("0000000\0", 8));
    header.replace(124, 12, fmt::format("{:011o}", entry.data.size()) + '\0');
    header.replace(136, 12, std::string("00000000000\0", 12));
    header[156] = entry.type;
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is summed with its own field read as eight spaces.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    header.replace(148, 8, fmt::format("{:06o}", sum) + '\0' + ' ');
    // 700 bytes get 324 of padding; the outer modulo gives exact multiples none.
    out += header + entry.data + std::string((512 - entry.data.size() % 512) % 512, '\0');
  }
  if (end_marker) out += std::string(1024, '\0');
  return out;
}

}  // namespace test_support
