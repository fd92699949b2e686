/*
 * Makes text fit for a single log line by turning control characters into visible escapes and
 * cutting long input. outside_text cuts the raw bytes first and escapes what is left, so the limit
 * counts input bytes and the escaped result can be longer. The Outside formatter leads LOG_*
 * arguments here, and has_controls reports exactly the characters that escape_controls would
 * replace.
 */
#include <algorithm>

#include <fmt/format.h>

#include "logging/log.hpp"

namespace logging {
namespace {

// Length of the UTF-8 sequence a lead byte starts; 1 for a stray byte, which is then
// passed on alone.
std::size_t sequence_length(unsigned char lead) {
  // 0xF5 to 0xFF fail this test and get 1 from the next one; 0x80 to 0xC1 reach the last line.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = at + sequence_length(static_cast<unsigned char>(text[at]));
    // With a limit of 256 and a 3-byte character starting at byte 254, next is 257 and the cut
    // stays at 254.
    if (next > limit) break;
    at = next;
  }
  // A lead byte at the very end can promise more bytes than the text has.
  return std::min(at, text.size());
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 controls (U+0080–U+009F), which terminals also obey.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool has_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

std::string outside_text(std::string_view text) {
  if (text.size() <= OUTSIDE_LOG_BYTES) return escape_controls(text);
  const std::size_t kept = cut_point(text, OUTSIDE_LOG_BYTES);
  return fmt::format("{}… ({} bytes)", escape_controls(text.substr(0, kept)), text.size());
}

}  // namespace logging

fmt::format_context::iterator fmt::formatter<logging::Outside>::format(const logging::Outside& o,
                                                                       format_context& ctx) const {
  const std::string shown = logging::outside_text(o.text);
  return fmt::format_to(ctx.out(), "{}", shown);
}
