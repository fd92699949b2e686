/*
 * Turns JSON values into plain C++ values, or into an error whose detail says what was found and
 * what was expected. Each reader tests the JSON type before converting, so a mismatch comes back
 * as an error value and not as an exception from nlohmann. The type and value errors share one
 * describing helper, which keeps their wording alike. The float writers go the other way, from a
 * float to a JSON number or null.
 */
#include "settings/reasons.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace settings::detail::reasons {
namespace {

utils::Error reason(std::string text) { return utils::Error{"invalid", std::move(text)}; }

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
      // dump keeps the fraction of a whole float, so 1.0 is shown as 1.0, where fmt would print 1
      // and make it look like an integer.
      return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      // dump supplies the quotes and escapes. The replace handler swaps invalid UTF-8 for U+FFFD;
      // the default one would throw while the error is being built.
      return fmt::format("string {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

}  // namespace

utils::Error invalid_type(const nlohmann::json& found, std::string_view expected) {
  return reason(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}
utils::Error invalid_value(const nlohmann::json& found, std::string_view expected) {
  return reason(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}
utils::Error invalid_length(std::size_t length, std::string_view expected) {
  return reason(fmt::format("invalid length {}, expected {}", length, expected));
}
utils::Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  }
  return reason(fmt::format("unknown variant `{}`, expected one of {}", name, list));
}
utils::Error missing_field(std::string_view name) {
  return reason(fmt::format("missing field `{}`", name));
}

utils::Result<bool> read_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

// The bound is inclusive: with a max of 255, 255 is read, while 256 and -1 are invalid values. A
// float such as 3.0 is an invalid type, even though it is whole.
utils::Result<std::uint64_t> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                           std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > max) return std::unexpected(invalid_value(value, expected));
    return n;
  }
  if (value.is_number_integer()) {
    // nlohmann keeps non-negative integers unsigned; this one is negative.
    return std::unexpected(invalid_value(value, expected));
  }
  return std::unexpected(invalid_type(value, expected));
}

utils::Result<float> read_f32(const nlohmann::json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f32"));
  const double wide = value.get<double>();
  // Casting a double outside float's range is undefined, so such values become an infinity first:
  // 1e39 reads as +infinity, which the float writers would turn into null.
  if (wide > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (wide < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(wide);
}

utils::Result<std::string> read_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

utils::Result<std::optional<std::string>> read_optional_string(const nlohmann::json& value) {
  // Null is a successful read of an empty optional, not an error.
  if (value.is_null()) return std::optional<std::string>{};
  auto text = read_string(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>{std::move(*text)};
}

utils::Result<std::vector<std::string>> read_strings(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  // The first element that is not a string fails the whole read; no partial list is returned.
  for (const auto& element : value) {
    auto text = read_string(element);
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// 0.7f is formatted as 0.7 and parsed to the double nearest 0.7, which prints as 0.7 again; a
// direct cast would print 0.699999988079071.
nlohmann::json float_text_value(float value) {
  if (!std::isfinite(value)) return nullptr;
  // Shortest digits that read back as this float; as a double they print the same.
  const std::string text = fmt::format("{}", value);
  double wide = 0;
  std::from_chars(text.data(), text.data() + text.size(), wide);
  return wide;
}

nlohmann::json float_wide_value(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

std::string dump_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace settings::detail::reasons
