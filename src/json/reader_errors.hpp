#pragma once
// Every reason text of the JSON readers and of the bridge's argument reading, in the
// wording of the serialisation library the saved files and peers were designed around:
//   invalid type: string "x", expected u32
//   invalid value: integer `256`, expected u8
//   invalid length 3, expected struct ShortcutBinding with 5 elements
//   missing field `id` / duplicate field `id` / unknown variant `x`, expected `a` or `b`
//   expected value at line 1 column 1
// Found values are described as: null, boolean `true`, integer `5`, floating point `5.0`,
// string "x", sequence, map. No other code words these texts.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace json {

inline constexpr std::string_view PARSE_ERROR = "json_parse";  // error code: text is not (strict) JSON
inline constexpr std::string_view READ_ERROR = "json_read";    // error code: JSON of the wrong shape

// Expectations the readers name.
inline constexpr std::string_view EXPECT_BOOL = "a boolean";
inline constexpr std::string_view EXPECT_STRING = "a string";
inline constexpr std::string_view EXPECT_SEQUENCE = "a sequence";
inline constexpr std::string_view EXPECT_MAP = "a map";
inline constexpr std::string_view EXPECT_UNIT = "unit";
inline constexpr std::string_view EXPECT_ENUM = "string or map";
inline constexpr std::string_view EXPECT_SINGLE_KEY_MAP = "map with a single key";
inline constexpr std::string_view EXPECT_FEWER_ELEMENTS = "fewer elements in array";

// Found values.
inline constexpr std::string_view FOUND_NULL = "null";
inline constexpr std::string_view FOUND_SEQUENCE = "sequence";
inline constexpr std::string_view FOUND_MAP = "map";
std::string found_bool(bool v);                // boolean `true`
std::string found_unsigned(std::uint64_t v);   // integer `5`
std::string found_signed(std::int64_t v);      // integer `-5`
std::string found_float(double v);             // floating point `5.0`, `1e20`
std::string found_string(std::string_view v);  // string "a\"b"
std::string describe(const Value& v);          // any of the above for a value

std::string struct_expected(std::string_view name);                      // struct Name
std::string struct_with_elements(std::string_view name, std::size_t n);  // struct Name with n elements
std::string array_of_length(std::size_t n);                              // an array of length n
// `a` / `a` or `b` / one of `a`, `b`, `c`
std::string one_of(std::span<const std::string_view> names);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);
// "<reason> at line L column C"; line counts from 1, column is the byte count into the line.
std::string at_position(std::string_view reason, std::size_t line, std::size_t column);

// A READ_ERROR (or PARSE_ERROR) carrying the reason as its detail.
std::unexpected<utils::Error> read_error(std::string reason);
std::unexpected<utils::Error> parse_error(std::string reason);

// Bridge argument reading (command name, key, reason as named).
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// The argument object as a whole could not be read: no one key is to blame.
std::string invalid_args_object(std::string_view command, std::string_view reason);
std::string missing_required_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
std::string argument_without_name(std::string_view command);

}  // namespace json
