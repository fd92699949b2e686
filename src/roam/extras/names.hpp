#pragma once
// The names the extras store accepts from a page. Both rules admit only "a"-"z", "-", "~"
// and one ".webp", so an accepted name is always one plain component inside its folder.
#include <cstddef>
#include <string_view>

namespace roam::extras {

// 1 to 32 of "a"-"z": the bare breed word (orange, golden).
bool is_breed_id(std::string_view id);

// The longest strip name: with the download's temporary suffix (".<16 hex>.part") it
// still fits the file system's 255 bytes for a name.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 128;

// <id>-<pose>~<variant>.webp, <id>-<pose>~chibi.webp or <id>-<pose>~<variant>~chibi.webp,
// every piece 1 or more of "a"-"z", MAX_FILE_NAME_BYTES at most. The store's own ".part"
// files and ".done" fail it.
bool valid_file(std::string_view id, std::string_view name);

}  // namespace roam::extras
