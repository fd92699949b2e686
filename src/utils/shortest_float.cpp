#include "utils/shortest_float.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace utils {
namespace {

// std::to_chars in scientific form gives the shortest round-trip digits as
// "d.ddde±XX"; regroup them as an integer significand and a power of ten.
template <typename F>
ShortestDigits decompose(F value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  ShortestDigits out;
  if (!text.empty() && text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exp10 = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  for (char c : mantissa) {
    if (c != '.') out.digits.push_back(c);
  }
  // "d.ddd" holds one digit before the point, so the significand's power is shifted.
  out.exponent = exp10 - static_cast<int>(out.digits.size() - 1);
  while (out.digits.size() > 1 && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  if (out.digits == "0") out.exponent = 0;
  return out;
}

}  // namespace

ShortestDigits shortest_digits(double value) {
  return decompose(value);
}
ShortestDigits shortest_digits(float value) {
  return decompose(value);
}

}  // namespace utils
