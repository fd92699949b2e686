#pragma once
// The capsule panel's window-system settings, applied at creation and again whenever the
// capsule takes the window back from the pet.
#include <cstdint>

namespace overlay {

inline constexpr int STATUS_BAR_LEVEL = 25;
// Non-activating panel, no title bar, no border.
inline constexpr std::uint64_t BORDERLESS_NONACTIVATING = 128;
// On every space, and beside full-screen apps.
inline constexpr std::uint64_t ALL_SPACES_AND_FULL_SCREEN = 257;

}  // namespace overlay
