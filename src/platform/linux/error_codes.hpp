#pragma once
// The Linux platform's own codes.

namespace platform::linux_impl {

inline constexpr const char* NO_DISPLAY = "display";  // no X display could be opened

}  // namespace platform::linux_impl
