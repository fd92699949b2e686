#pragma once
// What the update endpoint answers and when a downloaded package may be installed.
// 204 means no update; 200 carries {"version","notes","pub_date","url","signature"},
// `signature` being the base64 of the package's minisign signature file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/error.hpp"
#include "utils/semver.hpp"

namespace updater {

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// Downloads stop past this size.
inline constexpr std::size_t MAX_PACKAGE_BYTES = std::size_t{256} << 20;

// Nothing when there is no update, or when the offered version is not strictly newer
// than `current`. Errors: "status" for an answer other than 200 or 204, "manifest" for
// a body that is not a valid manifest (including a download address that is not https).
[[nodiscard]] utils::Result<std::optional<UpdateManifest>> read_manifest(int http_status, std::string_view body,
                                                                         const utils::Semver& current);

// Verifies a downloaded package against `pubkey` (the configuration's base64 key file).
// The signature's trusted comment must name the manifest's version ("version=<v>"), so an
// older signed package cannot be replayed as a newer one. Errors: the codes of the
// minisign module, "too_large", and "version_mismatch".
[[nodiscard]] utils::Result<void> verify_package(std::span<const std::uint8_t> package, const UpdateManifest& manifest,
                                                 std::string_view pubkey);

}  // namespace updater
