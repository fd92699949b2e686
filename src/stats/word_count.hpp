#pragma once
// Counts the words of a delivered text the way the pages count them: Thai, which has no
// spaces between words, is split by ICU's dictionary-based word breaker.
#include <cstdint>
#include <string_view>

namespace stats {

// Word-like segments of `text` (punctuation and spaces are not words). When the word
// breaker cannot be built, the number of white-space separated pieces instead.
std::uint64_t count_words(std::string_view text);

// White-space separated pieces (Unicode White_Space), empty pieces not counted.
std::uint64_t count_whitespace_pieces(std::string_view text);

}  // namespace stats
