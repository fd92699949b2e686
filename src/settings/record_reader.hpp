#pragma once
// Private to the settings module: the shared way its records are read from JSON values.
// A record is an object read by member name (ascending byte order, unknown members
// skipped, the first failing member ends the read) or an array read by position.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/reasons.hpp"
#include "utils/error.hpp"

namespace settings::detail {

using Json = nlohmann::json;

template <typename R>
struct FieldReader {
  std::string_view name;
  utils::Result<void> (*read)(const Json& value, R& record);
};

enum class Missing { TakeDefault, Fail };

// `record` starts at the values that absent members keep. With Missing::Fail every member
// is required and the array form must hold exactly one element per field.
template <typename R>
utils::Result<R> read_record(const Json& value, std::string_view type_name,
                             std::span<const FieldReader<R>> fields, R record,
                             Missing missing = Missing::TakeDefault) {
  const std::string expected_struct = "struct " + std::string(type_name);
  if (value.is_array()) {
    const std::size_t length = value.size();
    if (length > fields.size()) {
      return std::unexpected(reasons::invalid_length(length, "fewer elements in array"));
    }
    if (missing == Missing::Fail && length < fields.size()) {
      return std::unexpected(reasons::invalid_length(
          length, expected_struct + " with " + std::to_string(fields.size()) + " elements"));
    }
    for (std::size_t i = 0; i < length; ++i) {
      if (auto ok = fields[i].read(value[i], record); !ok) return std::unexpected(ok.error());
    }
    return record;
  }
  if (!value.is_object()) return std::unexpected(reasons::invalid_type(value, expected_struct));
  std::vector<bool> seen(fields.size(), false);
  // nlohmann's object is a std::map: members come in ascending byte order.
  for (const auto& [key, member] : value.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      if (auto ok = fields[i].read(member, record); !ok) return std::unexpected(ok.error());
      seen[i] = true;
      break;
    }
  }
  if (missing == Missing::Fail) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i]) return std::unexpected(reasons::missing_field(fields[i].name));
    }
  }
  return record;
}

// Assigns a converted member, or passes the conversion's error on.
template <typename T, typename M>
utils::Result<void> assign(utils::Result<T> converted, M& member) {
  if (!converted) return std::unexpected(converted.error());
  member = std::move(*converted);
  return {};
}

}  // namespace settings::detail
