#pragma once
// The shortest decimal digits that read back as the same float or double. Both the
// JSON writer and the debug notation lay these digits out, each in its own way.
#include <string>

namespace utils {

// value = (negative ? -1 : 1) * digits * 10^exponent; digits has no leading or trailing
// zeros ("0" for zero). Only for finite values.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortest_digits(double value);
ShortestDigits shortest_digits(float value);  // the float's own shortest form, not the widened double's

}  // namespace utils
