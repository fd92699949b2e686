#pragma once
// The tray's own codes.

namespace tray {

inline constexpr const char* FORMAT = "format";  // an icon that is not a PNG image

}  // namespace tray
