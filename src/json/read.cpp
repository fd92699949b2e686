/*
 * Converts parsed Values to C++ types, checking the JSON kind before the range and returning
 * failures as results. The sequence, map and array readers hand each element to a callback and
 * stop at the first error. read_struct chooses between the object and array forms and drives a
 * table of fields whose callbacks write straight into the caller's targets. A failed read
 * therefore leaves the fields stored before it changed, and the caller should drop the whole
 * target.
 */
#include "json/read.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/reader_errors.hpp"

namespace json {
namespace {

// The kind is tested before the value, so 5.0 is a type error even though it is whole, while 300
// read as u8 is a value error. The expected text only feeds the message and has to match T.
template <typename T>
utils::Result<T> read_integer(const Value& v, std::string_view expected) {
  using Limits = std::numeric_limits<T>;
  switch (v.type()) {
    case Value::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(u);
      return read_error(invalid_value(found_unsigned(u), expected));
    }
    case Value::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      // Negative values must be settled before the cast to unsigned, where -1 would turn into the
      // largest 64-bit number. For i8, -129 fails the lower bound and 128 the upper one; for
      // unsigned types the i >= 0 test rejects negatives first.
      bool fits = Limits::is_signed
                      ? (i >= static_cast<std::int64_t>(Limits::min()) &&
                         (i < 0 || static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(Limits::max())))
                      : (i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(Limits::max()));
      if (fits) return static_cast<T>(i);
      return read_error(invalid_value(found_signed(i), expected));
    }
    default:
      return read_error(invalid_type(describe(v), expected));
  }
}

// Integers beyond 2^53 may lose their low digits here: 9007199254740993 becomes 9007199254740992.
utils::Result<double> read_number(const Value& v, std::string_view expected) {
  switch (v.type()) {
    case Value::value_t::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case Value::value_t::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    case Value::value_t::number_float:
      return v.get<double>();
    default:
      return read_error(invalid_type(describe(v), expected));
  }
}

// Rounds to the nearest float; magnitudes at or past the midpoint between the largest
// float and the next power of two become infinity (a plain cast would be undefined).
float narrow_to_float(double d) {
  constexpr double FLOAT_MAX = std::numeric_limits<float>::max();
  // The largest float is 2^128 - 2^104, so adding half a step of 2^103 gives 2^128 - 2^103, which
  // a double holds exactly. 3.4028235e38 lies between the two and becomes the largest float;
  // 3.5e38 becomes infinity.
  const double midpoint = FLOAT_MAX + std::ldexp(1.0, 103);
  double magnitude = std::fabs(d);
  // NaN needs its own test because it fails the comparison and would otherwise come out as the
  // largest float.
  if (std::isnan(d) || magnitude <= FLOAT_MAX) return static_cast<float>(d);
  float limit = magnitude >= midpoint ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
  return d < 0 ? -limit : limit;
}

// The views point into the names held by the fields, so the list is good only while those names
// live.
std::vector<std::string_view> names_of(const std::vector<Field>& fields) {
  std::vector<std::string_view> out;
  out.reserve(fields.size());
  for (const auto& f : fields) out.push_back(f.name);
  return out;
}

utils::Result<void> read_struct_object(const Value& v, const std::vector<Field>& fields, StructRules rules) {
  // Tracks which table entries had a member, so absence can be judged after the walk. A member
  // whose value is null counts as present and goes to the field's reader.
  std::vector<bool> seen(fields.size(), false);
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::size_t k = 0;
    while (k < fields.size() && fields[k].name != it.key()) ++k;
    if (k == fields.size()) {
      if (rules.deny_unknown_fields) return read_error(unknown_field(it.key(), names_of(fields)));
      continue;
    }
    auto r = fields[k].read(it.value());
    if (!r) return r;
    seen[k] = true;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!seen[k] && fields[k].required) return read_error(missing_field(fields[k].name));
  }
  return {};
}

utils::Result<void> read_struct_array(const Value& v, std::string_view name, const std::vector<Field>& fields) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k >= v.size()) {
      if (fields[k].required) return read_error(invalid_length(k, struct_with_elements(name, fields.size())));
      // Goes on instead of stopping, because a required field may still follow an optional one.
      // With two elements and a required third field, the error reports length 2.
      continue;
    }
    auto r = fields[k].read(v[k]);
    if (!r) return r;
  }
  // Tested last, so a bad element within the table is reported ahead of surplus ones.
  if (v.size() > fields.size()) return read_error(invalid_length(v.size(), EXPECT_FEWER_ELEMENTS));
  return {};
}

}  // namespace

utils::Result<bool> read_bool(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  return read_error(invalid_type(describe(v), EXPECT_BOOL));
}

utils::Result<std::uint8_t> read_u8(const Value& v) {
  return read_integer<std::uint8_t>(v, "u8");
}
utils::Result<std::uint16_t> read_u16(const Value& v) {
  return read_integer<std::uint16_t>(v, "u16");
}
utils::Result<std::uint32_t> read_u32(const Value& v) {
  return read_integer<std::uint32_t>(v, "u32");
}
utils::Result<std::uint64_t> read_u64(const Value& v) {
  return read_integer<std::uint64_t>(v, "u64");
}
utils::Result<std::int8_t> read_i8(const Value& v) {
  return read_integer<std::int8_t>(v, "i8");
}
utils::Result<std::int16_t> read_i16(const Value& v) {
  return read_integer<std::int16_t>(v, "i16");
}
utils::Result<std::int32_t> read_i32(const Value& v) {
  return read_integer<std::int32_t>(v, "i32");
}
utils::Result<std::int64_t> read_i64(const Value& v) {
  return read_integer<std::int64_t>(v, "i64");
}

// Values that round to the largest float are accepted, but those that narrow to infinity, such as
// 1e39, are refused, so an overflow never reaches the caller as infinity. The message shows the
// number before narrowing.
utils::Result<float> read_f32(const Value& v) {
  auto d = read_number(v, "f32");
  if (!d) return std::unexpected(std::move(d.error()));
  // A number no float can hold would be kept as infinity, which the stored form cannot
  // express: the record would come back damaged at the next start.
  const float narrowed = narrow_to_float(*d);
  if (std::isinf(narrowed)) return read_error(invalid_value(found_float(*d), "f32"));
  return narrowed;
}

utils::Result<double> read_f64(const Value& v) {
  return read_number(v, "f64");
}

utils::Result<std::string> read_string(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  return read_error(invalid_type(describe(v), EXPECT_STRING));
}

bool is_null(const Value& v) {
  return v.is_null();
}

utils::Result<void> read_seq(const Value& v, const ElementFn& each) {
  if (!v.is_array()) return read_error(invalid_type(describe(v), EXPECT_SEQUENCE));
  for (const auto& element : v) {
    auto r = each(element);
    if (!r) return r;
  }
  return {};
}

utils::Result<void> read_map(const Value& v, const MemberFn& each) {
  if (!v.is_object()) return read_error(invalid_type(describe(v), EXPECT_MAP));
  // Iterators are used because a range-based loop over an object yields the values without their
  // keys.
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto r = each(it.key(), it.value());
    if (!r) return r;
  }
  return {};
}

// Calls each at most n times, even for a longer array; read_array depends on this, as its callback
// writes to the next slot of a fixed array without a bounds check. For n = 2, [1,2,3] has both
// elements read before length 3 is refused.
utils::Result<void> read_fixed_array(const Value& v, std::size_t n, const ElementFn& each) {
  if (!v.is_array()) return read_error(invalid_type(describe(v), array_of_length(n)));
  for (std::size_t k = 0; k < n; ++k) {
    if (k >= v.size()) return read_error(invalid_length(k, array_of_length(n)));
    auto r = each(v[k]);
    if (!r) return r;
  }
  if (v.size() > n) return read_error(invalid_length(v.size(), EXPECT_FEWER_ELEMENTS));
  return {};
}

// The result is a position in names, so callers that map it to an enumeration need both in the
// same order.
utils::Result<std::size_t> find_variant(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return k;
  }
  return read_error(unknown_variant(name, names));
}

utils::Result<std::size_t> read_enum(const Value& v, std::span<const std::string_view> names) {
  if (v.is_string()) return find_variant(v.get_ref<const std::string&>(), names);
  if (!v.is_object()) return read_error(invalid_type(describe(v), EXPECT_ENUM));
  // Must come before begin() is dereferenced, since an empty object has no member to look at.
  if (v.size() != 1) return read_error(invalid_value(FOUND_MAP, EXPECT_SINGLE_KEY_MAP));
  auto member = v.begin();
  // The name is checked before the value, so an unknown variant is reported even when its value is
  // not null.
  auto index = find_variant(member.key(), names);
  if (!index) return index;
  if (!member.value().is_null()) return read_error(invalid_type(describe(member.value()), EXPECT_UNIT));
  return index;
}

utils::Result<void> read_struct(const Value& v, std::string_view name, const std::vector<Field>& fields,
                                StructRules rules) {
  // The rules are not passed to the array form: elements have no keys, so deny_unknown_fields has
  // no effect there. With array_form off, an array falls through to the type error.
  if (v.is_object()) return read_struct_object(v, fields, rules);
  if (v.is_array() && rules.array_form) return read_struct_array(v, name, fields);
  return read_error(invalid_type(describe(v), struct_expected(name)));
}

}  // namespace json
