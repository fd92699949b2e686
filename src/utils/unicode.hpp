#pragma once
// Text helpers that follow Unicode rather than the C locale: trimming by the White_Space
// property, counting scalar values or UTF-16 units, lossy repair of bytes from the OS,
// and locale-independent full case mapping.
#include <cstddef>
#include <string>
#include <string_view>

namespace utils {

// Characters with the Unicode White_Space property (tab … carriage return, space, NEL,
// no-break space, ogham space, the U+2000 spaces, line and paragraph separators, narrow
// and medium mathematical spaces, ideographic space). Zero-width space is not one.
bool is_white_space(char32_t c);

// Trimming by White_Space. Invalid UTF-8 at an end is kept, never cut into.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Every maximal ill-formed subsequence becomes one U+FFFD, as in the Unicode standard's
// recommended practice (and every browser).
std::string to_utf8_lossy(std::string_view bytes);

// Counted over the lossy repair of `text`, so each replacement counts as one.
std::size_t count_scalars(std::string_view text);
std::size_t count_utf16_units(std::string_view text);

// The first `max_scalars` scalar values of valid UTF-8 `text`, never splitting one.
std::string_view truncate_scalars(std::string_view text, std::size_t max_scalars);

// Full, locale-independent case mapping (ß → "ss" on folding, final sigma on lowering).
// Invalid UTF-8 is repaired first.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
std::string fold_case(std::string_view text);

// Replaces every occurrence of the non-empty `from`, left to right; inserted text is not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace utils
