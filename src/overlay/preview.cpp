/*
 * Builds the preview in three passes: repair the UTF-8, collapse white space, then copy scalars
 * until the count is full. The passes share scalars(), whose results point into the string they
 * were given, so that string has to outlive them.
 */
#include "overlay/preview.hpp"

#include <vector>

#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace overlay {

namespace {

constexpr std::size_t MAX_COUNTED = 30;
constexpr std::string_view ELLIPSIS = "\u2026";

// Thai vowel and tone marks that sit on the preceding consonant.
bool thai_combining(char32_t c) {
  return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

struct Scalar {
  char32_t code;
  std::string_view bytes;
};

std::vector<Scalar> scalars(std::string_view text) {
  std::vector<Scalar> out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t n = utils::utf8_decode(text, i, c);
    // The text was repaired, so every position decodes.
    if (n == 0) n = 1;
    // A step of at least one byte keeps the loop moving forward.
    out.push_back({c, text.substr(i, n)});
    i += n;
  }
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (const Scalar& s : scalars(text)) {
    if (utils::is_white_space(s.code)) {
      // A space is owed only once something has been written, which drops leading white space; one
      // owed at the end is never written.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += s.bytes;
  }
  return out;
}

}  // namespace

std::string copy_preview(std::string_view text) {
  const std::string repaired = utils::to_utf8_lossy(text);
  const std::string normalised = collapse_white_space(repaired);
  std::string preview;
  std::size_t counted = 0;
  for (const Scalar& s : scalars(normalised)) {
    if (thai_combining(s.code)) {
      preview += s.bytes;
      continue;
    }
    // Checked before adding, so the 31st counted character triggers the cut: exactly 30 come back
    // whole, along with marks on the last one. If the 30th is a space it is trimmed, giving 29
    // characters and the ellipsis.
    if (counted == MAX_COUNTED) {
      preview = std::string(utils::trim_end(preview));
      preview += ELLIPSIS;
      return preview;
    }
    preview += s.bytes;
    ++counted;
  }
  return preview;
}

}  // namespace overlay
