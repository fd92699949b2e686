#pragma once
// An I/O failure: a kind that callers branch on plus what the OS or our own code said.
// Displays as the OS text with its number ("No such file or directory (os error 2)"),
// the own message, or else the kind's text ("other error", "permission denied", …).
#include <expected>
#include <string>

#include "utils/error.hpp"
#include "utils/io_error_kind.hpp"

namespace utils {

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int os_code = 0;      // errno when the OS reported it, else 0
  std::string message;  // own message; empty for OS errors and bare kinds

  static IoError from_errno(int code);  // kind mapped from the errno value
  static IoError last_os_error();       // from the current errno
  static IoError from_kind(IoErrorKind kind);
  static IoError custom(IoErrorKind kind, std::string message);

  std::string to_string() const;  // display text, as above
  std::string debug() const;      // Os { code: 2, kind: NotFound, message: "…" } / Kind(NotFound) / Custom { … }
  // code: "not_found", "permission_denied", "exists", "invalid_data" or "io" (the same
  // codes as fsutil's); detail: the display text.
  Error to_error() const;
  bool operator==(const IoError&) const = default;
};

template <typename T>
using IoResult = std::expected<T, IoError>;

inline std::unexpected<IoError> io_fail(IoErrorKind kind, std::string message) {
  return std::unexpected<IoError>(IoError::custom(kind, std::move(message)));
}

}  // namespace utils
