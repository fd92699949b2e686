#pragma once
// Who the application is. Fixed at build time; a new identity comes only with a new
// executable.
#include <string_view>

namespace config {

inline constexpr std::string_view PRODUCT_NAME = "mirn";
// Reverse-domain identifier; also the keychain service name and the Linux WM class.
inline constexpr std::string_view IDENTIFIER = "app.mirn.mac";
inline constexpr std::string_view VERSION = "4.0.0";
inline constexpr std::string_view PACKAGE_NAME = "mirn";

// The pages' own origin: the framework's URI scheme with the host localhost.
inline constexpr std::string_view APP_ORIGIN = "mirn://localhost";

// Window labels of the two web views.
inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view OVERLAY_WINDOW = "recording_overlay";

}  // namespace config
