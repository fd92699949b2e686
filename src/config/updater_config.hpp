#pragma once
// Settings of the self-updater: where it asks for updates and the key every package
// must be signed with.
#include <string>
#include <string_view>

namespace config {

// Appended to the web service's base address; the placeholders are filled before each check.
inline constexpr std::string_view UPDATER_ENDPOINT_PATH = "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}";

// Base64 of a minisign public-key file (comment line, key line). The shipped value is a
// placeholder that decodes to no valid key, so every package is refused until a release
// configuration supplies the real key.
inline constexpr std::string_view UPDATER_PUBKEY =
    "UXVpbGxGZWF0aGVyU3RhdGlvbkJyb29rTW9vbkxhbnRlcm5SaXZlclN0b25lR2FyZGVuTGFkZGVyV2luZG93Q2Fu"
    "ZGxlRm9yZXN0TWVhZG93QnJpZGdlSGFyYm9yTGlnaHRob3VzZVdoZWF0RmllbGQ=";

// The operating system and processor words of the update address on this build.
inline constexpr std::string_view UPDATER_TARGET = "linux";
inline constexpr std::string_view UPDATER_ARCH = "x86_64";

// `base` (https, no trailing "/") followed by the endpoint path with its placeholders filled.
std::string updater_endpoint(std::string_view base, std::string_view target, std::string_view arch,
                             std::string_view current_version);

// The key packages are verified against: the configured one, or in test builds the one
// named by MIRN_TEST_UPDATER_PUBKEY.
std::string updater_pubkey();

}  // namespace config
