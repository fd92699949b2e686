#pragma once
// The short preview of a text that the copy notice shows.
#include <string>
#include <string_view>

namespace overlay {

// White-space runs become one space, ends trimmed; at most 30 counted characters (Thai
// combining marks ride along uncounted), cut with "…" when the text goes on. Invalid
// UTF-8 is repaired first.
std::string copy_preview(std::string_view text);

}  // namespace overlay
