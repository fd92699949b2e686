#pragma once
// JSON text to a Value. Never throws. Exactly one value, surrounded only by white space
// (space, tab, line feed, carriage return). Failures are PARSE_ERROR with a detail such
// as "expected value at line 1 column 1" or "EOF while parsing an object at line 3
// column 0". Numbers keep their written kind: 5 and -5 are integers, 5.0, 5e0, -0 and
// integers beyond 64 bits are floating point, so the typed readers can refuse them.
// Bytes that are not UTF-8 fail ("invalid unicode code point"); nesting stops at 128.
#include <string_view>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace json {

// An object that names a key twice keeps the last value.
[[nodiscard]] utils::Result<Value> parse(std::string_view text);
// An object that names a key twice fails: "duplicate field `k` at line L column C".
[[nodiscard]] utils::Result<Value> parse_strict(std::string_view text);

}  // namespace json
