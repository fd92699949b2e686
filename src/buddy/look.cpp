/*
 * Cuts a look down to shapes that can be drawn. clean_look treats each part on its own: ids,
 * accessories and drawing are emptied or filtered, the name goes through clean_name and the face
 * numbers are pulled into range. No step reports an error, so a caller sees a rejected part only
 * as an empty or changed value.
 */
#include "buddy/look.hpp"

#include <algorithm>

#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace buddy {
namespace {

constexpr std::string_view DRAWING_CELLS = ".obshca123456";

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Characters that hide or reorder text: a name made of them would look empty or spoof
// the letters around it. The joiners U+200C and U+200D stay: scripts need them.
bool is_removed(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case 0x00AD:
    case 0x061C:
    case 0x180E:
    case 0x200B:
    case 0x200E:
    case 0x200F:
    case 0xFEFF:
      return true;
    default:
      return (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069);
  }
}

bool is_invisible_filler(char32_t c) {
  return c == U' ' || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

// Bytes equal cells here because the allowed characters are ASCII. One wrong row or character
// fails the whole drawing.
bool is_drawing(const std::vector<std::string>& rows) {
  if (rows.size() != DRAWING_SIZE) return false;
  return std::ranges::all_of(rows, [](const std::string& row) {
    return row.size() == DRAWING_SIZE &&
           std::ranges::all_of(row, [](char c) { return DRAWING_CELLS.find(c) != std::string_view::npos; });
  });
}

std::vector<std::string> clean_accessories(const std::vector<std::string>& given) {
  std::vector<std::string> kept;
  for (const auto& id : given) {
    // Only kept ids count towards the limit, so bad or repeated ones do not use up a place.
    if (kept.size() == MAX_ACCESSORIES) break;
    if (is_catalogue_id(id) && std::ranges::find(kept, id) == kept.end()) kept.push_back(id);
  }
  return kept;
}

}  // namespace

bool is_catalogue_id(std::string_view text) {
  return !text.empty() && text.size() <= 16 && std::ranges::all_of(text, is_lower_alnum);
}

std::string clean_name(std::string_view name) {
  std::u32string joined;
  bool pending_space = false;
  for (char32_t c : utils::utf8_scalars(name)) {
    // Tested before white space, so a tab vanishes instead of becoming a space: "a", tab, "b"
    // gives "ab".
    if (is_removed(c)) continue;
    if (utils::is_white_space(c)) {
      // A space is only noted here and written when another character follows, which drops leading
      // and trailing runs.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  // The cut can land right after a space, which the loop below then takes off.
  if (joined.size() > MAX_NAME_SCALARS) joined.resize(MAX_NAME_SCALARS);
  if (std::ranges::all_of(joined, is_invisible_filler)) return {};
  while (!joined.empty() && utils::is_white_space(joined.back())) joined.pop_back();
  std::string out;
  for (char32_t c : joined) utils::utf8_append(out, c);
  return out;
}

settings::MascotStyle clean_look(settings::MascotStyle look) {
  if (!is_catalogue_id(look.body)) look.body.clear();
  if (!is_catalogue_id(look.accent)) look.accent.clear();
  look.accessories = clean_accessories(look.accessories);
  if (!is_drawing(look.pixels)) look.pixels.clear();
  look.name = clean_name(look.name);
  // The eye stamp and the mouth below it must stay inside the 12 × 12 drawing.
  look.face[0] = std::clamp<std::uint8_t>(look.face[0], 1, 3);
  look.face[1] = std::min<std::uint8_t>(look.face[1], 8);
  return look;
}

}  // namespace buddy
