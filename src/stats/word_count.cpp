#include "stats/word_count.hpp"

#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace stats {

namespace {

std::optional<std::uint64_t> icu_word_count(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("th"), status));
  if (U_FAILURE(status) || !words) return std::nullopt;
  const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  words->setText(unicode);
  std::uint64_t n = 0;
  words->first();
  while (words->next() != icu::BreakIterator::DONE) {
    // A segment is word-like unless its rule status lies in the "none" range (spaces,
    // punctuation, symbols).
    if (words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) ++n;
  }
  return n;
}

}  // namespace

std::uint64_t count_whitespace_pieces(std::string_view text) {
  std::uint64_t pieces = 0;
  bool inside = false;
  for (char32_t c : utils::utf8_scalars(text)) {
    bool space = utils::is_white_space(c);
    if (!space && !inside) ++pieces;
    inside = !space;
  }
  return pieces;
}

std::uint64_t count_words(std::string_view text) {
  // ICU measures lengths in 32-bit units; larger texts take the plain count.
  if (text.size() < static_cast<std::size_t>(INT32_MAX)) {
    if (auto n = icu_word_count(text)) return *n;
  }
  return count_whitespace_pieces(text);
}

}  // namespace stats
