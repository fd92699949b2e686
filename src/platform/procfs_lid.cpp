#include "platform/procfs_lid.hpp"

#include <fstream>
#include <string>
#include <system_error>

namespace platform {

LidState ProcfsLid::state() const {
  std::error_code ec;
  std::filesystem::directory_iterator it(root_, ec), end;
  if (ec) return LidState::Unknown;
  // One lid is the norm; any lid reported shut counts as shut.
  bool seen = false;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::ifstream in(it->path() / "state");
    std::string line;
    if (!std::getline(in, line)) continue;
    if (line.find("closed") != std::string::npos) return LidState::Closed;
    if (line.find("open") != std::string::npos) seen = true;
  }
  return seen ? LidState::Open : LidState::Unknown;
}

}  // namespace platform
