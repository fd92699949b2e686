/*
 * Turns bytes into Base64 text and back for both alphabets, with one encoder and one decoder
 * behind the public functions. The encoders differ only in the alphabet and padding flag they hand
 * to encode. The decoders settle length and padding themselves, then give the bare symbols to
 * decode_symbols with a reverse table that is built on first use and kept. Bad input comes back as
 * an INVALID_BASE64 error.
 */
#include "utils/base64.hpp"

#include <array>

#include <fmt/core.h>

#include "utils/error_codes.hpp"

namespace utils {
namespace {

constexpr std::string_view STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view URL_SAFE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes through a pointer into the sized text: strips of a megabyte are encoded on the
// main thread, where a per-character append costs several times as much.
std::string encode(std::span<const std::uint8_t> in, std::string_view alphabet, bool pad) {
  const std::size_t whole = in.size() / 3;
  const std::size_t rest = in.size() - whole * 3;
  // The size must be exact, since the writes below are unchecked: 5 bytes give whole 1 and rest 2,
  // so 8 characters padded or 7 unpadded.
  const std::size_t tail = rest == 0 ? 0 : (pad ? 4 : rest + 1);
  std::string out(whole * 4 + tail, '\0');
  char* o = out.data();
  const std::uint8_t* p = in.data();
  const char* a = alphabet.data();
  for (std::size_t k = 0; k < whole; ++k, p += 3, o += 4) {
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    o[0] = a[v >> 18];
    o[1] = a[(v >> 12) & 0x3f];
    o[2] = a[(v >> 6) & 0x3f];
    o[3] = a[v & 0x3f];
  }
  if (rest == 0) return out;
  // p[1] may be read only when two bytes are left. The missing low bits stay zero, as
  // decode_symbols demands: the single byte 0x4d gives symbols 19 and 16, "TQ".
  const std::uint32_t v = std::uint32_t{p[0]} << 16 | (rest == 2 ? std::uint32_t{p[1]} << 8 : 0);
  o[0] = a[(v >> 18) & 0x3f];
  o[1] = a[(v >> 12) & 0x3f];
  if (rest == 2) o[2] = a[(v >> 6) & 0x3f];
  if (pad) {
    if (rest == 1) o[2] = '=';
    o[3] = '=';
  }
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::array<std::int8_t, 256> reverse_of(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  // Zero is the value of the first symbol, so bytes outside the alphabet need a mark of their own.
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

std::unexpected<Error> invalid(std::string detail) { return fail(INVALID_BASE64, std::move(detail)); }

std::string char_name(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02x}", u);
}

// Decodes unpadded symbols; `text.size() % 4` must not be 1.
Result<std::string> decode_symbols(std::string_view text, const std::array<std::int8_t, 256>& table) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte above 0x7f would index before the table without the cast.
    std::int8_t v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return invalid(fmt::format("invalid character {} at offset {}", char_name(text[i]), i));
    // The mask drops only bits already written out: at most 6 are pending before a symbol, so 12
    // count after it.
    acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, or several texts would decode to the same bytes. "TQ" leaves 0000
  // and passes; "TR" leaves 0001 and is refused. Empty text has no leftover bits, so size() - 1
  // cannot wrap.
  if ((acc & ((1u << bits) - 1)) != 0) {
    return invalid(fmt::format("invalid last symbol at offset {}", text.size() - 1));
  }
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, STANDARD, true); }
std::string base64_encode(std::string_view bytes) { return encode(as_bytes(bytes), STANDARD, true); }
std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, URL_SAFE, false); }
std::string base64url_encode(std::string_view bytes) { return encode(as_bytes(bytes), URL_SAFE, false); }

Result<std::string> base64_decode(std::string_view text) {
  static const auto TABLE = reverse_of(STANDARD);
  // A multiple of 4 less at most two "=" leaves a remainder of 0, 2 or 3, which is what
  // decode_symbols requires.
  if (text.size() % 4 != 0) return invalid(fmt::format("invalid length {}", text.size()));
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  std::string_view symbols = text.substr(0, text.size() - pad);
  // Padding beyond the two stripped characters, or in the middle, is still here: "A===" fails at
  // offset 1.
  if (auto at = symbols.find('='); at != std::string_view::npos) {
    return invalid(fmt::format("invalid padding at offset {}", at));
  }
  return decode_symbols(symbols, TABLE);
}

Result<std::string> base64url_decode(std::string_view text) {
  static const auto TABLE = reverse_of(URL_SAFE);
  if (auto at = text.find('='); at != std::string_view::npos) {
    return invalid(fmt::format("padding not allowed at offset {}", at));
  }
  // A lone last symbol carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return invalid(fmt::format("invalid length {}", text.size()));
  return decode_symbols(text, TABLE);
}

}  // namespace utils
