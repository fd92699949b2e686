#pragma once
// The learn commands' own codes.

namespace learn {

inline constexpr const char* TOO_LONG = "too_long";  // a side longer than the watcher could have stored

}  // namespace learn
