#pragma once
// Installing a verified update package: an uncompressed ustar archive of "mirn.app/".
// The archive is unpacked into a hidden sibling of the running bundle, synced, and the
// two folders are swapped in one step, so the installed app is always either the old
// bundle or the whole new one. The replaced copy is removed at the next start.
#include <cstdint>
#include <filesystem>
#include <span>

#include "utils/error.hpp"

namespace updater {

// The executable inside a bundle, relative to the bundle folder.
inline constexpr const char* BUNDLE_EXECUTABLE = "Contents/MacOS/mirn";

// `bundle` is the running ".../mirn.app". Only regular files and folders are unpacked,
// with modes 0755 (folders, executables) and 0644; absolute names, "..", links, devices
// and names outside "mirn.app/" refuse the whole package. Errors: "package" (a malformed
// or unsafe archive, or one without the executable) and the file-helper codes; on any
// error the running bundle is untouched.
[[nodiscard]] utils::Result<void> install_package(std::span<const std::uint8_t> archive,
                                                  const std::filesystem::path& bundle);

// Deletes what earlier installs left beside `bundle` (replaced copies, interrupted
// unpacks). Failures are logged, never fatal.
void remove_replaced_bundles(const std::filesystem::path& bundle);

}  // namespace updater
