#pragma once
// The buddy commands' answers to the pages.
#include <string_view>

namespace buddy {

// The buddy text in place of {}.
inline constexpr std::string_view UNKNOWN_BUDDY = "unknown buddy '{}'";

}  // namespace buddy
