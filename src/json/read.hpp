#pragma once
// Typed reading of parsed values with strict kinds. Every failure is a READ_ERROR whose
// detail is the reason text (see reader_errors.hpp), e.g.
//   read_u8(256)  → "invalid value: integer `256`, expected u8"
//   read_u32(5.0) → "invalid type: floating point `5.0`, expected u32"
// Integers: only JSON integers of the width's range; 5.0, 5e0 and integers beyond 64 bits
// are type errors, negative or too large integers value errors. Booleans and strings:
// only their own JSON kind. null only where read_optional allows it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace json {

// A reader is anything callable as utils::Result<T>(const Value&): the functions below,
// or a lambda around a record reader.
template <typename F>
using ReadResult = typename std::invoke_result_t<F&, const Value&>::value_type;

[[nodiscard]] utils::Result<bool> read_bool(const Value& v);  // expected "a boolean"
[[nodiscard]] utils::Result<std::uint8_t> read_u8(const Value& v);
[[nodiscard]] utils::Result<std::uint16_t> read_u16(const Value& v);
[[nodiscard]] utils::Result<std::uint32_t> read_u32(const Value& v);
[[nodiscard]] utils::Result<std::uint64_t> read_u64(const Value& v);
[[nodiscard]] utils::Result<std::int8_t> read_i8(const Value& v);
[[nodiscard]] utils::Result<std::int16_t> read_i16(const Value& v);
[[nodiscard]] utils::Result<std::int32_t> read_i32(const Value& v);
[[nodiscard]] utils::Result<std::int64_t> read_i64(const Value& v);
// Any JSON number, narrowed to float; beyond the float range it becomes ±infinity.
[[nodiscard]] utils::Result<float> read_f32(const Value& v);
[[nodiscard]] utils::Result<double> read_f64(const Value& v);          // any JSON number
[[nodiscard]] utils::Result<std::string> read_string(const Value& v);  // expected "a string"

bool is_null(const Value& v);

// null → nullopt; anything else through `read`.
template <typename F, typename T = ReadResult<F>>
[[nodiscard]] utils::Result<std::optional<T>> read_optional(const Value& v, F read) {
  if (is_null(v)) return std::optional<T>();
  auto r = read(v);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<T>(std::move(*r));
}

using ElementFn = std::function<utils::Result<void>(const Value& element)>;
using MemberFn = std::function<utils::Result<void>(const std::string& key, const Value& value)>;

// Every element in order, stopping at the first failure; not an array: expected "a sequence".
[[nodiscard]] utils::Result<void> read_seq(const Value& v, const ElementFn& each);
// Every member in ascending byte order of the keys; not an object: expected "a map".
[[nodiscard]] utils::Result<void> read_map(const Value& v, const MemberFn& each);
// Exactly n elements (a fixed-size array such as [u8; 2]): another kind is a type error,
// fewer elements a length error, both expecting "an array of length n"; more elements a
// length error expecting "fewer elements in array".
[[nodiscard]] utils::Result<void> read_fixed_array(const Value& v, std::size_t n, const ElementFn& each);

// Exactly N elements, each read by `read`; the errors of read_fixed_array.
template <std::size_t N, typename F, typename T = ReadResult<F>>
[[nodiscard]] utils::Result<std::array<T, N>> read_array(const Value& v, F read) {
  std::array<T, N> out{};
  std::size_t i = 0;
  auto r = read_fixed_array(v, N, [&](const Value& e) -> utils::Result<void> {
    auto x = read(e);
    if (!x) return std::unexpected(std::move(x.error()));
    out[i++] = std::move(*x);
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

template <typename F, typename T = ReadResult<F>>
[[nodiscard]] utils::Result<std::vector<T>> read_vec(const Value& v, F read) {
  std::vector<T> out;
  auto r = read_seq(v, [&](const Value& e) -> utils::Result<void> {
    auto x = read(e);
    if (!x) return std::unexpected(std::move(x.error()));
    out.push_back(std::move(*x));
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

template <typename F, typename T = ReadResult<F>>
[[nodiscard]] utils::Result<std::map<std::string, T>> read_string_map(const Value& v, F read) {
  std::map<std::string, T> out;
  auto r = read_map(v, [&](const std::string& key, const Value& value) -> utils::Result<void> {
    auto x = read(value);
    if (!x) return std::unexpected(std::move(x.error()));
    out.emplace(key, std::move(*x));
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

// An enumeration by wire name, as a unit-variant enum reads: a string naming a variant,
// or an object with exactly one member whose key names a variant and whose value is null.
// Returns the index in `names`. Unknown name: "unknown variant `x`, expected …"; a
// non-null member value: invalid type, expected "unit"; an object with zero or several
// members: invalid value, expected "map with a single key"; other kinds: invalid type,
// expected "string or map".
[[nodiscard]] utils::Result<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names);
// A variant name compared byte for byte → its index, or the unknown-variant error.
[[nodiscard]] utils::Result<std::size_t> find_variant(std::string_view name, std::span<const std::string_view> names);

// One field of a record read by read_struct.
struct Field {
  std::string_view name;
  std::function<utils::Result<void>(const Value&)> read;  // converts the member and stores it
  // Absent member: "missing field `name`" (array form: a length error). When false the
  // target keeps the value it had, so preset it with the default.
  bool required = true;
};

template <typename T, typename F>
Field field(std::string_view name, T& target, F read) {
  return Field{name,
               [&target, read](const Value& v) -> utils::Result<void> {
                 auto r = read(v);
                 if (!r) return std::unexpected(std::move(r.error()));
                 target = std::move(*r);
                 return {};
               },
               true};
}
// Absent: the target keeps its value.
template <typename T, typename F>
Field field_or_keep(std::string_view name, T& target, F read) {
  Field f = field(name, target, read);
  f.required = false;
  return f;
}
// Absent or null: nullopt.
template <typename T, typename F>
Field optional_field(std::string_view name, std::optional<T>& target, F read) {
  target.reset();
  return Field{name,
               [&target, read](const Value& v) -> utils::Result<void> {
                 auto r = read_optional(v, read);
                 if (!r) return std::unexpected(std::move(r.error()));
                 target = std::move(*r);
                 return {};
               },
               false};
}

struct StructRules {
  bool array_form = true;            // also accept the fields by position in an array
  bool deny_unknown_fields = false;  // an unknown key: "unknown field `k`, expected …"
};

// A record. An object is read by key: members in ascending byte order of their names,
// unknown members skipped, the first failure ends the read; then the first absent
// required field in table order gives "missing field `x`". An array is read by
// position in table order: a required field beyond its end gives "invalid length n,
// expected struct Name with m elements"; extra elements "invalid length n, expected
// fewer elements in array". Any other kind: invalid type, expected "struct Name".
[[nodiscard]] utils::Result<void> read_struct(const Value& v, std::string_view name, const std::vector<Field>& fields,
                                              StructRules rules = {});

}  // namespace json
