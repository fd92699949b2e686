#pragma once
// The common error value of fallible calls: a short stable code that callers branch on,
// and a detail for logs. Details never hold tokens, keys, codes or dictated text.
#include <expected>
#include <string>
#include <utility>

namespace utils {

struct Error {
  std::string code;    // short and stable: "io", "not_found", "timeout", …
  std::string detail;  // human-readable context; may be empty

  Error() = default;
  Error(std::string c, std::string d = {}) : code(std::move(c)), detail(std::move(d)) {}
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string detail = {}) {
  return std::unexpected<Error>(Error{std::move(code), std::move(detail)});
}

}  // namespace utils
