#pragma once
// The names the extras store accepts from a page. Both rules admit only "a"-"z", "-", "~"
// and one ".webp", so an accepted name is always one plain component inside its folder.
#include <string_view>

namespace roam::extras {

// 1 to 32 of "a"-"z": the bare breed word (orange, golden).
bool is_breed_id(std::string_view id);

// <id>-<pose>~<variant>.webp, <id>-<pose>~chibi.webp or <id>-<pose>~<variant>~chibi.webp,
// every piece 1 or more of "a"-"z". The store's own ".part" files and ".done" fail it.
bool valid_file(std::string_view id, std::string_view name);

}  // namespace roam::extras
