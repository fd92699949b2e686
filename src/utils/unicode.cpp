#include "utils/unicode.hpp"

#include <cstdint>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

namespace utils {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
  char32_t scalar;   // REPLACEMENT for an ill-formed subsequence
  std::size_t size;  // bytes consumed, at least 1
  bool valid;
};

// One step of a UTF-8 decoder that consumes exactly one maximal subpart on error
// (well-formed byte sequences as in the standard's table 3-7).
Decoded decode_one(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  int need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {REPLACEMENT, 1, false};
  }
  std::size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) return {REPLACEMENT, k - i, false};
    unsigned char b = byte(k);
    if (b < lo || b > hi) return {REPLACEMENT, k - i, false};
    lo = 0x80, hi = 0xBF;
    cp = cp << 6 | (b & 0x3F);
  }
  return {cp, k - i, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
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
  if (!map || in.empty()) return in;
  std::string out(in.size() + in.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                   static_cast<int32_t>(in.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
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
      append_utf8(out, REPLACEMENT);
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

}  // namespace utils
