/*
 * Builds I/O errors from errno values or from a kind, and renders them for display, for debug
 * output or as the common Error. A non-zero os_code marks an error from the OS and takes
 * precedence over a message, which in turn takes precedence over the bare kind. Both renderings
 * test in that order, so they describe the same source.
 */
#include "utils/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "utils/debug_fmt.hpp"
#include "utils/error_codes.hpp"

namespace utils {
namespace {

// The C library's own English text: strerror() follows LC_MESSAGES, which the desktop
// toolkit sets, and logs must not change language with the user's locale.
std::string os_text(int code) {
  // This GNU extension returns the untranslated description, or null for a number it does not
  // know.
  const char* text = strerrordesc_np(code);
  if (text != nullptr) return text;
  return fmt::format("Unknown error {}", code);
}

}  // namespace

IoError IoError::from_errno(int code) {
  return IoError{io_kind_from_errno(code), code, {}};
}

IoError IoError::last_os_error() {
  // errno is overwritten by later library calls, so this has to run directly after the failed one.
  return from_errno(errno);
}

IoError IoError::from_kind(IoErrorKind kind) {
  return IoError{kind, 0, {}};
}

IoError IoError::custom(IoErrorKind kind, std::string message) {
  return IoError{kind, 0, std::move(message)};
}

std::string IoError::to_string() const {
  if (os_code != 0) return fmt::format("{} (os error {})", os_text(os_code), os_code);
  if (!message.empty()) return message;
  return std::string(io_kind_text(kind));
}

std::string IoError::debug() const {
  if (os_code != 0) {
    // The doubled braces print as single ones; the kind is a bare name, while the message is
    // quoted and escaped.
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", os_code, io_kind_name(kind),
                       debug_str(os_text(os_code)));
  }
  if (!message.empty()) {
    return fmt::format("Custom {{ kind: {}, error: {} }}", io_kind_name(kind), debug_str(message));
  }
  return debug_tuple("Kind", io_kind_name(kind));
}

Error IoError::to_error() const {
  switch (kind) {
    case IoErrorKind::NotFound:
      return Error{NOT_FOUND, to_string()};
    case IoErrorKind::PermissionDenied:
      return Error{PERMISSION_DENIED, to_string()};
    case IoErrorKind::AlreadyExists:
      return Error{EXISTS, to_string()};
    case IoErrorKind::InvalidData:
      return Error{INVALID_DATA, to_string()};
    // The remaining kinds, TimedOut included, share the "io" code; only the detail text still
    // tells them apart.
    default:
      return Error{IO, to_string()};
  }
}

}  // namespace utils
