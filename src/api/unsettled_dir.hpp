#pragma once
// Where the account API keeps its list of unsettled speech sessions (unsettled.json):
// the application data folder, set once at start-up.
#include <filesystem>

#include "utils/set_once.hpp"

namespace api::unsettled {

inline utils::SetOnce<std::filesystem::path> DIR;

}  // namespace api::unsettled
