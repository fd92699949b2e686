#pragma once
// JSON text out of values. Never throws: bytes in strings that are not UTF-8 are
// written as U+FFFD (file names and OS texts may hold any bytes). Non-finite numbers
// are written as null. Numbers with a fraction always show one: 1.0, never 1.
#include <string>

#include "json/value.hpp"

namespace json {

std::string dump(const Value& v);         // compact; keys in ascending byte order
std::string dump(const OrderedValue& v);  // compact; keys in insertion order
std::string dump_pretty(const Value& v);  // two-space indent, "key": value, no final newline
std::string dump_pretty(const OrderedValue& v);

// Number text of a double: shortest round-trip digits, e.g. 1.0, 0.1, 0.699999988079071,
// 1e20, 1e-7; "null" when not finite.
std::string format_f64(double v);
// Number text of a float from its own shortest digits: 0.1f → 0.1 (not 0.10000000149011612).
std::string format_f32(float v);
// The double to store in a Value so that it is written as format_f32(v) would write it
// (0.1f → 0.1). For the plain widening (0.7f stored as 0.699999988079071) use a cast.
double f32_as_written(float v);

}  // namespace json
