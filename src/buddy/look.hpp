#pragma once
// The buddy's look as the studio sends it, cut to a shape the capsule can always draw.
// Values are never refused: a part that does not fit is dropped or replaced. The pages own
// the catalogues (palettes, accessories, drawing characters); only shapes are checked.
#include <string>
#include <string_view>

#include "settings/nested.hpp"

namespace buddy {

inline constexpr std::size_t MAX_ACCESSORIES = 8;
inline constexpr std::size_t MAX_NAME_SCALARS = 32;
inline constexpr std::size_t DRAWING_SIZE = 12;

// 1 to 16 of "a"-"z" and "0"-"9": a palette or accessory id.
bool is_catalogue_id(std::string_view text);

// The name without invisible and control characters, white space runs as one space, at
// most 32 scalar values; empty when nothing visible is left.
std::string clean_name(std::string_view name);

settings::MascotStyle clean_look(settings::MascotStyle look);

}  // namespace buddy
