/*
 * Turns JSON values into text in one recursive walk that appends to a single string. The compact
 * and pretty forms differ only in the indent they pass down: -1 for none, 2 for two spaces.
 * Containers are written in their own iteration order, so one template serves both value types and
 * the key order follows from the type. Strings and keys go through write_string, which replaces
 * invalid UTF-8, and floats through format_f64, where layout() places the decimal point.
 */
#include "json/write.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "utils/shortest_float.hpp"
#include "utils/utf8_decode.hpp"

namespace json {
namespace {

// Decimal layout of the shortest digits: plain notation while the number has at most
// `max_point` integer digits and fewer than `max_leading_zeros` zeros after the point,
// exponent notation otherwise (f64: 16 and 5; f32: 13 and 6). These are the limits of
// the writer our stored files and peers were produced with.
std::string layout(const utils::ShortestDigits& sd, int max_point, int max_leading_zeros) {
  std::string out = sd.negative ? "-" : "";
  // Zero has no leading digit to place, so it is answered first; a set sign is kept, giving
  // "-0.0".
  if (sd.digits == "0") return out + "0.0";
  const std::string& d = sd.digits;
  int length = static_cast<int>(d.size());
  // The value is digits times ten to the exponent, so this is where the point falls, counted from
  // the first digit. "125" with exponent -1 gives 2, so 12.5; with exponent -5 it gives -2, so
  // 0.00125.
  int point = length + sd.exponent;
  auto zeros = [](int n) { return std::string(static_cast<std::size_t>(n), '0'); };
  // A whole number gets its zeros back and a ".0". With a limit of 16, "1" with exponent 15 is
  // still written out, while exponent 16 gives point 17 and ends up as 1e16.
  if (sd.exponent >= 0 && point <= max_point) return out + d + zeros(sd.exponent) + ".0";
  if (point > 0 && point <= max_point) {
    return out + d.substr(0, static_cast<std::size_t>(point)) + "." + d.substr(static_cast<std::size_t>(point));
  }
  // -point is the number of zeros after the point. With a limit of 5, 0.00001 has point -4 and
  // stays plain; a tenth of that has point -5 and becomes 1e-6.
  if (point <= 0 && point > -max_leading_zeros) {
    return out + "0." + zeros(-point) + d;
  }
  // One digit goes before the point, so the exponent is point - 1: "15" with point 21 gives
  // 1.5e20. A single digit gets no point, as in 1e20.
  out += d.substr(0, 1);
  if (length > 1) out += "." + d.substr(1);
  return out + "e" + std::to_string(point - 1);
}

void write_string(std::string& out, const std::string& s) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      char32_t cp = 0;
      std::size_t len = utils::utf8_decode(s, i, cp);
      // Length 0 means no valid sequence starts here. One replacement character then stands for
      // the whole stretch that utf8_invalid_length reports, and the loop resumes after it. Valid
      // sequences are copied as they are, not escaped.
      if (len == 0) {
        utils::utf8_append(out, utils::REPLACEMENT_CHARACTER);
        i += utils::utf8_invalid_length(s, i);
      } else {
        out.append(s, i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// A negative indent means compact output and adds nothing. Otherwise depth 2 with indent 2 starts
// the new line with four spaces.
void newline(std::string& out, int indent, int depth) {
  if (indent < 0) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent * depth), ' ');
}

template <typename J>
void write_value(std::string& out, const J& v, int indent, int depth) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      // Empty containers are answered early, or the pretty form would put a line break between the
      // brackets.
      if (v.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        write_string(out, it.key());
        out += indent < 0 ? ":" : ": ";
        write_value(out, it.value(), indent, depth + 1);
      }
      // Uses the container's own depth, not depth + 1, so the closing bracket lines up with the
      // line that opened it.
      newline(out, indent, depth);
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        write_value(out, element, indent, depth + 1);
      }
      newline(out, indent, depth);
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      // The type of v depends on J, so the compiler needs the word `template` to read the angle
      // brackets as template arguments.
      write_string(out, v.template get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(v.template get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(v.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      out += format_f64(v.template get<double>());
      return;
    // Binary and discarded values never come out of our parser or builders.
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
  }
}

template <typename J>
std::string write(const J& v, int indent) {
  std::string out;
  write_value(out, v, indent, 0);
  return out;
}

}  // namespace

std::string dump(const Value& v) {
  return write(v, -1);
}
std::string dump(const OrderedValue& v) {
  return write(v, -1);
}
std::string dump_pretty(const Value& v) {
  return write(v, 2);
}
std::string dump_pretty(const OrderedValue& v) {
  return write(v, 2);
}

// JSON has no NaN or infinity, hence "null". found_float compares against this exact text to
// notice a non-finite value.
std::string format_f64(double v) {
  if (!std::isfinite(v)) return "null";
  return layout(utils::shortest_digits(v), 16, 5);
}

std::string format_f32(float v) {
  if (!std::isfinite(v)) return "null";
  return layout(utils::shortest_digits(v), 13, 6);
}

// Goes through text: to_chars gives the shortest digits that identify the float, and from_chars
// reads them as the nearest double. The text is not null-terminated, so res.ptr marks its end; 32
// bytes are ample for a shortest float.
double f32_as_written(float v) {
  if (!std::isfinite(v)) return static_cast<double>(v);
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double out = 0;
  std::from_chars(buf, res.ptr, out);
  return out;
}

}  // namespace json
