/*
 * Builds the reason texts for JSON that could not be read and wraps a finished reason into an
 * error. A text is put together in layers: describe() or a found_ helper words what the value was,
 * a helper such as struct_expected or one_of words what was wanted, and invalid_type or a sibling
 * joins the two. at_position then adds a place to a finished reason, and read_error or parse_error
 * gives it its code. The functions share no state.
 */
#include "json/reader_errors.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/write.hpp"
#include "utils/debug_fmt.hpp"

namespace json {

std::string found_bool(bool v) {
  return fmt::format("boolean `{}`", v ? "true" : "false");
}
std::string found_unsigned(std::uint64_t v) {
  return fmt::format("integer `{}`", v);
}
std::string found_signed(std::int64_t v) {
  return fmt::format("integer `{}`", v);
}
std::string found_float(double v) {
  // A float found in JSON is always finite; a computed one may not be.
  std::string text = format_f64(v);
  // format_f64 answers "null" for NaN and the infinities, which would read here like a JSON null,
  // so the debug form replaces it. A finite 5.0 keeps its text and becomes "floating point `5.0`".
  if (text == "null") text = utils::debug_f64(v);
  return fmt::format("floating point `{}`", text);
}
std::string found_string(std::string_view v) {
  return "string " + utils::debug_str(v);
}

// Picks the wording by the stored type. nlohmann's parser stores 5 as unsigned and -5 as signed,
// so the two integer cases are both needed, and both say "integer".
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean:
      return found_bool(v.get<bool>());
    case Value::value_t::number_unsigned:
      return found_unsigned(v.get<std::uint64_t>());
    case Value::value_t::number_integer:
      return found_signed(v.get<std::int64_t>());
    case Value::value_t::number_float:
      return found_float(v.get<double>());
    case Value::value_t::string:
      return found_string(v.get_ref<const std::string&>());
    // Containers are named by kind only, so their contents never get into a message.
    case Value::value_t::array:
      return std::string(FOUND_SEQUENCE);
    case Value::value_t::object:
      return std::string(FOUND_MAP);
    case Value::value_t::binary:
      return "byte array";
    case Value::value_t::null:
    case Value::value_t::discarded:
      // Both cases leave the switch for the shared return below. With no default label, a compiler
      // that warns about unhandled enumerators will point out a missing case.
      break;
  }
  return std::string(FOUND_NULL);
}

std::string struct_expected(std::string_view name) {
  return fmt::format("struct {}", name);
}
std::string struct_with_elements(std::string_view name, std::size_t n) {
  return fmt::format("struct {} with {} elements", name, n);
}
std::string array_of_length(std::size_t n) {
  return fmt::format("an array of length {}", n);
}

// Two names are joined by "or", three or more become a list. An empty span would give "one of "
// with nothing after it, so unknown_field and unknown_variant answer that case before calling
// here.
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
// `expected` is a finished phrase: 3 with array_of_length(2) gives "invalid length 3, expected an
// array of length 2".
std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}
std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  if (expected.empty()) return fmt::format("unknown field `{}`, there are no fields", name);
  return fmt::format("unknown field `{}`, expected {}", name, one_of(expected));
}
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  if (expected.empty()) return fmt::format("unknown variant `{}`, there are no variants", name);
  return fmt::format("unknown variant `{}`, expected {}", name, one_of(expected));
}

std::string at_position(std::string_view reason, std::size_t line, std::size_t column) {
  return fmt::format("{} at line {} column {}", reason, line, column);
}

// Returns std::unexpected, so a function with a Result return type can return this call directly.
// The reason becomes the detail; only the code tells a read error from a parse error.
std::unexpected<utils::Error> read_error(std::string reason) {
  return utils::fail(std::string(READ_ERROR), std::move(reason));
}
std::unexpected<utils::Error> parse_error(std::string reason) {
  return utils::fail(std::string(PARSE_ERROR), std::move(reason));
}

// Takes the key before the command, while missing_required_key and bytes_payload take the command
// first. The parameters are all string views, so a swapped pair still compiles.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}
std::string invalid_args_object(std::string_view command, std::string_view reason) {
  return fmt::format("invalid args for command `{}`: {}", command, reason);
}
std::string missing_required_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}
std::string bytes_payload(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}
std::string argument_without_name(std::string_view command) {
  return fmt::format("command {} has an argument with no name with a non-optional value", command);
}

}  // namespace json
