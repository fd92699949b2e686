/*
 * Trims, counts, repairs and case-maps UTF-8 text. Nearly everything steps through the bytes with
 * decode_one, which always moves ahead by at least one byte, so the loops end on any input.
 * Trimming and truncating return views into the caller's text, while repair and case mapping build
 * new strings. Case mapping repairs its input before handing it to ICU.
 */
#include "utils/unicode.hpp"

#include <cstdint>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include "utils/utf8_decode.hpp"

namespace utils {
namespace {

constexpr char32_t REPLACEMENT = REPLACEMENT_CHARACTER;

struct Decoded {
  char32_t scalar;   // REPLACEMENT for an ill-formed subsequence
  std::size_t size;  // bytes consumed, at least 1
  bool valid;
};

// One step of a UTF-8 decoder that consumes exactly one maximal subpart on error.
Decoded decode_one(std::string_view s, std::size_t i) {
  char32_t cp = 0;
  std::size_t len = utf8_decode(s, i, cp);
  if (len > 0) return {cp, len, true};
  return {REPLACEMENT, utf8_invalid_length(s, i), false};
}


// Size of the valid White_Space character that ends at `end`, or 0.
std::size_t white_space_ending_at(std::string_view s, std::size_t end) {
  std::size_t start = end;
  // A UTF-8 character is at most four bytes: step back over continuation bytes.
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  Decoded d = decode_one(s, start);
  // The decoded character must reach exactly to `end`. In a space followed by a stray 80, the step
  // back lands on the space, whose size 1 falls short of 2, so nothing is trimmed.
  if (!d.valid || start + d.size != end || !is_white_space(d.scalar)) return 0;
  return d.size;
}

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, CaseMapFn fn) {
  struct Closer {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
  };
  // The root locale: no Turkish dotless i or Lithuanian rules, whatever the user's locale.
  thread_local std::unique_ptr<UCaseMap, Closer> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, Closer>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &err));
  }();
  std::string in = to_utf8_lossy(text);
  // If the case map could not be opened, the repaired text comes back with its case unchanged.
  if (!map || in.empty()) return in;
  // Case mapping can lengthen text, so there is room to spare: 10 bytes of input get 23. Most
  // calls then need one attempt.
  std::string out(in.size() + in.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                   static_cast<int32_t>(in.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the full length it needs, so the second attempt fits. It fills the
      // buffer exactly and leaves no terminator, which ICU reports as a warning that U_FAILURE
      // does not count.
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(err)) return in;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return in;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range stops before U+200B, the zero-width space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    Decoded d = decode_one(text, i);
    if (!d.valid || !is_white_space(d.scalar)) break;
    i += d.size;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t n = white_space_ending_at(text, end);
    // Zero means either a visible character or invalid bytes; both end the trimming.
    if (n == 0) break;
    end -= n;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    Decoded d = decode_one(bytes, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Decoded d = decode_one(bytes, i);
    if (d.valid) {
      out.append(bytes.substr(i, d.size));
    } else {
      utf8_append(out, REPLACEMENT);
    }
    i += d.size;
  }
  return out;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += decode_one(text, i).size;
  return n;
}

std::size_t count_utf16_units(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode_one(text, i);
    // Scalars from U+10000 up take a surrogate pair in UTF-16: U+1F600 counts as 2, and U+FFFD for
    // bad bytes as 1.
    n += d.scalar >= 0x10000 ? 2 : 1;
    i += d.size;
  }
  return n;
}

std::string_view truncate_scalars(std::string_view text, std::size_t max_scalars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_scalars && i < text.size(); ++n) i += decode_one(text, i).size;
  return text.substr(0, i);
}

std::string to_lower(std::string_view text) { return map_case(text, &ucasemap_utf8ToLower); }
std::string to_upper(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }
std::string fold_case(std::string_view text) { return map_case(text, &ucasemap_utf8FoldCase); }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so replacing "a" with "aa" in "aa" gives "aaaa"
  // and ends. An empty `from` would match again at each new position and the loop would not
  // finish.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace utils
