/*
 * Works out the correction made inside a pasted text by comparing the text before and after the
 * edit. derive_suggestion locates the paste, strips the common start and end, widens the rest to
 * whole words and returns the old and new wording, or nothing when the edit does not qualify.
 * Positions count Unicode scalars, so a cut never splits a UTF-8 sequence.
 */
#include "learn/derive.hpp"

#include <algorithm>

#include "utils/scalars.hpp"
#include "utils/unicode.hpp"

namespace learn {
namespace {

// In scalars, checked on both sides after widening: a run of 13 gives no suggestion.
constexpr std::size_t MAX_THAI_RUN = 12;

// Thai is left out because it is written without spaces between words, so widening by letters
// could take in a whole phrase.
bool is_word_char(char32_t c) { return (utils::is_alphabetic(c) || utils::is_numeric(c)) && !utils::is_thai(c); }

bool is_trim_char(char32_t c) {
  return utils::is_white_space(c) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Also true for an empty view, so a pure insertion or deletion can still count as a Thai edit.
bool all_thai(std::u32string_view s) { return std::ranges::all_of(s, utils::is_thai); }

// Position of the only non-overlapping occurrence of `needle`, or nothing.
std::optional<std::size_t> only_occurrence(std::u32string_view hay, std::u32string_view needle) {
  std::optional<std::size_t> first;
  // The search resumes after the match, so "aa" occurs once in "aaa". The needle must not be
  // empty, which derive_suggestion checks first.
  for (std::size_t at = hay.find(needle); at != std::u32string_view::npos; at = hay.find(needle, at + needle.size())) {
    if (first) return std::nullopt;
    first = at;
  }
  return first;
}

std::string slice(std::u32string_view chars, std::size_t from, std::size_t to) {
  return utils::from_scalars(chars.substr(from, to - from));
}

}  // namespace

// Strips white space and ASCII punctuation from the ends only: "(don't)," becomes "don't". Text
// made only of these becomes empty, which is_learnable refuses.
std::string trim_word(std::string_view text) {
  const auto chars = utils::to_scalars(text);
  std::size_t from = 0;
  std::size_t to = chars.size();
  while (from < to && is_trim_char(chars[from])) ++from;
  while (to > from && is_trim_char(chars[to - 1])) --to;
  return slice(chars, from, to);
}

bool fits_side_limits(std::string_view text) {
  // No character takes more than four bytes: a longer text is refused before decoding.
  if (text.size() > MAX_SIDE_CHARS * 4) return false;
  const auto chars = utils::to_scalars(text);
  if (chars.size() > MAX_SIDE_CHARS) return false;
  std::size_t words = 0;
  bool in_word = false;
  for (char32_t c : chars) {
    const bool space = utils::is_white_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words <= MAX_SIDE_WORDS;
}

// At least one letter is required, so "42" is not learnable.
bool is_learnable(std::string_view text) {
  if (text.empty() || !fits_side_limits(text)) return false;
  return std::ranges::any_of(utils::to_scalars(text), utils::is_alphabetic);
}

std::string widen_thai_run(std::u32string_view chars, std::size_t lo, std::size_t s, std::size_t e, std::size_t hi) {
  while (s > lo && utils::is_thai(chars[s - 1])) --s;
  while (e < hi && utils::is_thai(chars[e])) ++e;
  return slice(chars, s, e);
}

std::optional<Suggestion> derive_suggestion(std::string_view before, std::string_view after, std::string_view pasted) {
  if (pasted.empty()) return std::nullopt;
  const auto b = utils::to_scalars(before);
  const auto a = utils::to_scalars(after);
  const auto p = utils::to_scalars(pasted);
  const auto found = only_occurrence(b, p);
  if (!found) return std::nullopt;
  const std::size_t ps = *found;
  const std::size_t pe = ps + p.size();

  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t pre = 0;
  while (pre < shorter && a[pre] == b[pre]) ++pre;
  // Counting `pre` in the limit keeps the common end from overlapping the common start: for "colr"
  // to "color", pre is 3 and suf stops at 1.
  std::size_t suf = 0;
  while (pre + suf < shorter && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) ++suf;
  if (pre == b.size() && pre == a.size()) return std::nullopt;
  if (pre < ps || b.size() - suf > pe) return std::nullopt;  // the edit reaches outside the paste

  std::size_t start = pre;
  while (start > ps && is_word_char(b[start - 1])) --start;
  std::size_t end = b.size() - suf;
  // Taking a character back from the common end widens both sides at once, because right_end is
  // derived from suf. For "colr" inside a longer paste, suf drops to 0 and the pair becomes "colr"
  // and "color".
  while (suf > 0 && end < pe && is_word_char(b[end])) {
    ++end;
    --suf;
  }
  // The change covers the whole paste, so there is no single word to learn.
  if (start == ps && end == pe) return std::nullopt;

  const std::size_t right_end = a.size() - suf;
  std::string wrong = slice(b, start, end);
  std::string right = slice(a, start, right_end);
  const bool borders_thai = (start > 0 && utils::is_thai(b[start - 1])) || (end < b.size() && utils::is_thai(b[end]));
  if (all_thai(std::u32string_view(b).substr(start, end - start)) &&
      all_thai(std::u32string_view(a).substr(start, right_end - start)) && borders_thai) {
    wrong = widen_thai_run(b, ps, start, end, pe);
    // The last argument is the paste's end in the new text: an end of 20 moves to 22 when the text
    // grows from 30 to 32.
    right = widen_thai_run(a, ps, start, right_end, pe + a.size() - b.size());
    if (utils::count_scalars(wrong) > MAX_THAI_RUN || utils::count_scalars(right) > MAX_THAI_RUN) return std::nullopt;
  }

  auto w = trim_word(wrong);
  auto r = trim_word(right);
  // Catches a paste that was replaced except for its punctuation: "teh." to "the." passes the
  // range check above but stops here.
  if (w == trim_word(pasted)) return std::nullopt;
  if (!is_learnable(w) || !is_learnable(r)) return std::nullopt;
  const auto lower_w = utils::to_lower(w);
  const auto lower_r = utils::to_lower(r);
  // Refuses changes of case alone and a right side that contains the wrong one: "cat" to "cats" is
  // dropped, "cats" to "cat" is kept.
  if (lower_w == lower_r || lower_r.find(lower_w) != std::string::npos) return std::nullopt;
  return Suggestion{std::move(w), std::move(r)};
}

// Ignores case. The separator keeps "ab" with "c" apart from "a" with "bc".
std::string key(const Suggestion& suggestion) {
  return utils::to_lower(suggestion.wrong) + '\x1f' + utils::to_lower(suggestion.right);
}

}  // namespace learn
