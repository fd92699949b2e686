#pragma once
// Whether an edit of a field after a paste is a small correction of a word or short
// phrase inside the pasted text. Pure; positions count Unicode scalar values.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "learn/suggestion.hpp"

namespace learn {

// The most one side of a correction holds.
inline constexpr std::size_t MAX_SIDE_CHARS = 40;
inline constexpr std::size_t MAX_SIDE_WORDS = 4;

// `before` is the field when the paste was found in it, `after` the field now.
std::optional<Suggestion> derive_suggestion(std::string_view before, std::string_view after, std::string_view pasted);

// `text` without white space and ASCII punctuation at either end.
std::string trim_word(std::string_view text);

// At most MAX_SIDE_CHARS characters and MAX_SIDE_WORDS words.
bool fits_side_limits(std::string_view text);

// Non-empty, within fits_side_limits, with at least one letter.
bool is_learnable(std::string_view text);

// The characters of [s, e) widened over neighbouring Thai characters, within [lo, hi).
std::string widen_thai_run(std::u32string_view chars, std::size_t lo, std::size_t s, std::size_t e, std::size_t hi);

}  // namespace learn
