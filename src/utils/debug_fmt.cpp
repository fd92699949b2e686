/*
 * Turns strings, durations, doubles, lists and I/O error kinds into the debug notation. Text goes
 * through quote, which decodes it one code point at a time and hands each to append_escaped; the
 * wrappers for lists and Err build on that result. Durations pick a unit and share one decimal
 * printer, while doubles are laid out from their shortest digits. The I/O part is a set of
 * switches that map errno values to kinds, and kinds to texts and names. No function keeps state.
 */
#include "utils/debug_fmt.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "utils/shortest_float.hpp"
#include "utils/utf8_decode.hpp"

namespace utils {
namespace {

// Control and invisible formatting characters would make a quoted text ambiguous in a log.
bool is_invisible(char32_t cp) {
  // The ranges cover the C0 controls, DEL with the C1 controls, the soft hyphen, zero-width and
  // direction marks, line and paragraph separators, the byte order mark and the interlinear
  // annotation marks. An ordinary space (0x20) is just outside the first range and stays readable.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

void append_escaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
    default:
      break;
  }
  if (is_invisible(cp)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
  } else {
    utf8_append(out, cp);
  }
}

// Walks the text by byte offset; a decoded length of 0 means that no valid UTF-8 sequence starts
// at `i`. The flag chooses between keeping invalid bytes recognisable and replacing them. Empty
// text gives just the two quotes.
std::string quote(std::string_view text, bool hex_for_invalid) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = utf8_decode(text, i, cp);
    if (len == 0 && hex_for_invalid) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
      // Only one byte is consumed, so each invalid byte keeps its own value in the output: a lone
      // 0xFF shows as \xFF, and decoding resumes right behind it.
      ++i;
      continue;
    }
    if (len == 0) {
      utf8_append(out, REPLACEMENT_CHARACTER);
      // One replacement character stands for the whole stretch that utf8_invalid_length reports,
      // so a broken sequence need not yield one per byte.
      i += utf8_invalid_length(text, i);
      continue;
    }
    append_escaped(out, cp);
    i += len;
  }
  out += '"';
  return out;
}

// Integer part, then the remainder's decimals without trailing zeros, then the unit.
std::string decimal_with_unit(std::uint64_t whole, std::uint64_t remainder, std::uint64_t divisor,
                              std::string_view unit) {
  // `divisor` is the weight of the first decimal place, and `remainder` must be below ten times
  // that, or the quotient would not be a single digit. For 12.5ms the call has whole 12, remainder
  // 500000 and divisor 100000: one pass appends '5' and leaves 0. For 1.05s the first quotient is
  // 0, which keeps the leading zero, and the second is 5.
  std::string out = std::to_string(whole);
  std::string decimals;
  while (remainder > 0 && divisor > 0) {
    decimals.push_back(static_cast<char>('0' + remainder / divisor));
    remainder %= divisor;
    divisor /= 10;
  }
  if (!decimals.empty()) out += "." + decimals;
  out += unit;
  return out;
}

}  // namespace

std::string debug_str(std::string_view text) {
  return quote(text, false);
}

std::string debug_path(std::string_view path) {
  return quote(path, true);
}

std::string debug_duration(std::chrono::nanoseconds d) {
  constexpr std::uint64_t NANOS_PER_SEC = 1'000'000'000, NANOS_PER_MILLI = 1'000'000, NANOS_PER_MICRO = 1'000;
  // Clamping comes before the cast, since a negative count would wrap to a huge unsigned value.
  std::uint64_t total = d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count());
  std::uint64_t secs = total / NANOS_PER_SEC, nanos = total % NANOS_PER_SEC;
  // Units are tried from the largest down, and the first one that yields a non-zero whole part
  // wins: 999999ns prints as 999.999µs, 1000000ns as 1ms.
  if (secs > 0) return decimal_with_unit(secs, nanos, NANOS_PER_SEC / 10, "s");
  if (nanos >= NANOS_PER_MILLI)
    return decimal_with_unit(nanos / NANOS_PER_MILLI, nanos % NANOS_PER_MILLI, NANOS_PER_MILLI / 10, "ms");
  if (nanos >= NANOS_PER_MICRO)
    return decimal_with_unit(nanos / NANOS_PER_MICRO, nanos % NANOS_PER_MICRO, NANOS_PER_MICRO / 10, "µs");
  // A zero remainder suppresses the decimals, as nanoseconds are the finest unit; this branch also
  // prints 0ns.
  return decimal_with_unit(nanos, 0, 1, "ns");
}

std::string debug_f64(double value) {
  // NaN and infinities have no decimal digits, so they are answered before shortest_digits is
  // asked.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  ShortestDigits sd = shortest_digits(value);
  std::string out = sd.negative ? "-" : "";
  int length = static_cast<int>(sd.digits.size());
  // The value is the digits times ten to the exponent, so 12.5 as digits "125" with exponent -1
  // gives point 2. Zero or a negative point means that the number starts behind the decimal point.
  int point = length + sd.exponent;  // digits before the decimal point
  double magnitude = std::fabs(value);
  // Zero is excluded because it is below 1e-4 and would otherwise be printed with an exponent.
  if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    out += sd.digits.substr(0, 1);
    if (length > 1) out += "." + sd.digits.substr(1);
    // One digit stands before the point here, hence point - 1: 1.5e-5 has digits "15" and exponent
    // -6, so point is -4 and the printed exponent -5.
    return out + "e" + std::to_string(point - 1);
  }
  if (sd.digits == "0") return out + "0.0";
  // 0.001 has digit "1" and point -2, so two zeros are put in front of the digit.
  if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + sd.digits;
  // 1200 as digits "12" with point 4 is padded with two zeros; the ".0" keeps whole doubles
  // distinguishable from integers.
  if (point >= length) return out + sd.digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  return out + sd.digits.substr(0, static_cast<std::size_t>(point)) + "." +
         sd.digits.substr(static_cast<std::size_t>(point));
}

std::string debug_str_list(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_str(items[i]);
  }
  return out + "]";
}

std::string debug_tuple(std::string_view name, std::string_view inner) {
  return fmt::format("{}({})", name, inner);
}

std::string debug_some(std::string_view inner) {
  return debug_tuple("Some", inner);
}

std::string debug_err_text(std::string_view text) {
  // The text is quoted before it is wrapped, so quotes or parentheses inside it cannot be taken
  // for the end of the Err form.
  return debug_tuple("Err", debug_str(text));
}

std::string debug_value(std::int64_t v) {
  return std::to_string(v);
}
std::string debug_value(std::uint64_t v) {
  return std::to_string(v);
}

std::string_view io_kind_text(IoErrorKind kind) {
  // Without a default label, compilers that check enum switches can warn when a new kind has no
  // text. Other, and a value outside the enum, reach the return at the end.
  switch (kind) {
    case IoErrorKind::NotFound:
      return "not found";
    case IoErrorKind::PermissionDenied:
      return "permission denied";
    case IoErrorKind::AlreadyExists:
      return "already exists";
    case IoErrorKind::InvalidInput:
      return "invalid input parameter";
    case IoErrorKind::InvalidData:
      return "invalid data";
    case IoErrorKind::UnexpectedEof:
      return "unexpected end of file";
    case IoErrorKind::TimedOut:
      return "timed out";
    case IoErrorKind::Interrupted:
      return "operation interrupted";
    case IoErrorKind::WouldBlock:
      return "operation would block";
    case IoErrorKind::Unsupported:
      return "unsupported";
    case IoErrorKind::OutOfMemory:
      return "out of memory";
    case IoErrorKind::StorageFull:
      return "no storage space";
    case IoErrorKind::NotADirectory:
      return "not a directory";
    case IoErrorKind::IsADirectory:
      return "is a directory";
    case IoErrorKind::DirectoryNotEmpty:
      return "directory not empty";
    case IoErrorKind::ReadOnlyFilesystem:
      return "read-only filesystem or storage medium";
    case IoErrorKind::FilesystemLoop:
      return "filesystem loop or indirection limit (e.g. symlink loop)";
    case IoErrorKind::Other:
      break;
  }
  return "other error";
}

std::string_view io_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "NotFound";
    case IoErrorKind::PermissionDenied:
      return "PermissionDenied";
    case IoErrorKind::AlreadyExists:
      return "AlreadyExists";
    case IoErrorKind::InvalidInput:
      return "InvalidInput";
    case IoErrorKind::InvalidData:
      return "InvalidData";
    case IoErrorKind::UnexpectedEof:
      return "UnexpectedEof";
    case IoErrorKind::TimedOut:
      return "TimedOut";
    case IoErrorKind::Interrupted:
      return "Interrupted";
    case IoErrorKind::WouldBlock:
      return "WouldBlock";
    case IoErrorKind::Unsupported:
      return "Unsupported";
    case IoErrorKind::OutOfMemory:
      return "OutOfMemory";
    case IoErrorKind::StorageFull:
      return "StorageFull";
    case IoErrorKind::NotADirectory:
      return "NotADirectory";
    case IoErrorKind::IsADirectory:
      return "IsADirectory";
    case IoErrorKind::DirectoryNotEmpty:
      return "DirectoryNotEmpty";
    case IoErrorKind::ReadOnlyFilesystem:
      return "ReadOnlyFilesystem";
    case IoErrorKind::FilesystemLoop:
      return "FilesystemLoop";
    case IoErrorKind::Other:
      break;
  }
  return "Other";
}

// Several errno values may share one kind, so the mapping cannot be reversed; IoError keeps the
// number next to the kind for that reason. InvalidData and UnexpectedEof are never produced here,
// so code that needs them has to name them itself.
IoErrorKind io_kind_from_errno(int code) {
  switch (code) {
    case ENOENT:
      return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return IoErrorKind::PermissionDenied;
    case EEXIST:
      return IoErrorKind::AlreadyExists;
    case EINVAL:
      return IoErrorKind::InvalidInput;
    case ETIMEDOUT:
      return IoErrorKind::TimedOut;
    case EINTR:
      return IoErrorKind::Interrupted;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, where a second label for it would be a
    // duplicate case.
    case EAGAIN:
      return IoErrorKind::WouldBlock;
    case ENOSYS:
    case EOPNOTSUPP:
      return IoErrorKind::Unsupported;
    case ENOMEM:
      return IoErrorKind::OutOfMemory;
    case ENOSPC:
    case EDQUOT:
      return IoErrorKind::StorageFull;
    case ENOTDIR:
      return IoErrorKind::NotADirectory;
    case EISDIR:
      return IoErrorKind::IsADirectory;
    case ENOTEMPTY:
      return IoErrorKind::DirectoryNotEmpty;
    case EROFS:
      return IoErrorKind::ReadOnlyFilesystem;
    case ELOOP:
      return IoErrorKind::FilesystemLoop;
    default:
      return IoErrorKind::Other;
  }
}

}  // namespace utils
