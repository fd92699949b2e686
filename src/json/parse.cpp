/*
 * Turns JSON text into a Value in one forward pass. Each call builds its own Parser, and run()
 * starts value(), which picks a branch from the first byte; array() and object() call back into
 * value() for what they hold. The methods share the cursor i_, so each one relies on where the
 * previous one stopped. On failure a method stores the message in error_ and returns false, its
 * callers pass the false up, and run() wraps the message, so a half-built Value is never handed
 * out.
 */
#include "json/parse.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/reader_errors.hpp"
#include "utils/utf8_decode.hpp"

namespace json {
namespace {

// Bounds the call stack on deeply nested input. run() starts at depth 0 and the outermost bracket
// is depth 1, so 127 nested containers are accepted and the 128th opening bracket is refused.
constexpr int MAX_DEPTH = 128;

// Recursive descent over the bytes. Error positions follow the convention of the
// reader our files were designed around: most errors point at the offending byte
// (its 1-based column), errors found after consuming a token point just past it.
class Parser {
 public:
  Parser(std::string_view text, bool strict) : s_(text), strict_(strict) {}

  utils::Result<Value> run() {
    Value out;
    if (!value(out, 0)) return fail();
    skip_ws();
    if (i_ < s_.size()) {
      peek_error("trailing characters");
      return fail();
    }
    return out;
  }

 private:
  // Only a view: the text has to stay alive until run() returns.
  std::string_view s_;
  bool strict_;
  // Index of the next unread byte. It never passes s_.size(), because the end is checked before a
  // byte is consumed; error_at() indexes the text up to it without a check of its own.
  std::size_t i_ = 0;
  std::string error_;

  utils::Result<Value> fail() { return parse_error(std::move(error_)); }

  bool error_at(std::string_view reason, std::size_t index) {
    std::size_t line_start = 0;
    std::size_t line = 1;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    error_ = at_position(reason, line, index - line_start);
    return false;
  }
  bool error(std::string_view reason) { return error_at(reason, i_); }
  // At the end of the text there is no byte to point at, so the clamp reports the last one: "[1"
  // fails at column 2, not 3.
  bool peek_error(std::string_view reason) { return error_at(reason, std::min(i_ + 1, s_.size())); }

  // An empty optional compares unequal to any char, so tests such as peek() == ']' need no
  // separate check for the end.
  std::optional<char> peek() const { return i_ < s_.size() ? std::optional<char>(s_[i_]) : std::nullopt; }

  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool value(Value& out, int depth) {
    skip_ws();
    auto c = peek();
    if (!c) return peek_error("EOF while parsing a value");
    switch (*c) {
      case 'n':
        return ident("null", out, Value(nullptr));
      case 't':
        return ident("true", out, Value(true));
      case 'f':
        return ident("false", out, Value(false));
      case '"': {
        ++i_;
        std::string text;
        if (!string(text)) return false;
        out = Value(std::move(text));
        return true;
      }
      case '[':
        return array(out, depth + 1);
      case '{':
        return object(out, depth + 1);
      default:
        if (*c == '-' || (*c >= '0' && *c <= '9')) return number(out);
        return peek_error("expected value");
    }
  }

  // value() has already matched the first letter, so comparison starts at the second. A
  // mismatching byte is consumed before the error is raised, which puts the column on it: "nulx"
  // fails at column 4. Bytes after a complete word are left for the caller to judge.
  bool ident(std::string_view word, Value& out, Value result) {
    ++i_;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (i_ >= s_.size()) return error("EOF while parsing a value");
      if (s_[i_++] != word[k]) return error("expected ident");
    }
    out = std::move(result);
    return true;
  }

  bool digits() {
    std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }

  bool number(Value& out) {
    std::size_t start = i_;
    bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (i_ >= s_.size()) return error("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return peek_error("invalid number");
    } else if (!digits()) {
      // Reached only after a minus sign, since value() otherwise saw a digit. Stepping over the
      // bad byte makes error() point at it, as in "-x" at column 2.
      ++i_;
      return error("invalid number");
    }
    bool is_float = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      is_float = true;
      if (!digits()) return i_ < s_.size() ? peek_error("invalid number") : error("EOF while parsing a value");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      is_float = true;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return i_ < s_.size() ? peek_error("invalid number") : error("EOF while parsing a value");
    }
    std::string_view lexeme = s_.substr(start, i_ - start);
    // A fraction or exponent rules out the integer kinds even when the value is whole. If
    // integer() declines, the same lexeme is read again as floating point, so 18446744073709551615
    // stays an integer and 18446744073709551616 becomes a double.
    if (!is_float && integer(lexeme, negative, out)) return true;
    return floating(lexeme, out);
  }

  // Integers that fit 64 bits; -0 and anything larger are left to floating().
  static bool integer(std::string_view lexeme, bool negative, Value& out) {
    if (negative) {
      std::int64_t v = 0;
      auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
      // An integer zero has no sign, so -0 is declined here and floating() keeps it as -0.0.
      if (res.ec != std::errc() || v == 0) return false;
      out = Value(v);
      return true;
    }
    std::uint64_t v = 0;
    auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
    if (res.ec != std::errc()) return false;
    out = Value(v);
    return true;
  }

  bool floating(std::string_view lexeme, Value& out) {
    double v = 0;
    auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
    // from_chars uses this one code for both too large and too small and leaves v untouched, so
    // the lexeme has to tell them apart: 1e400 is refused, while -1e-400 becomes -0.0 with its
    // sign restored by hand.
    if (res.ec == std::errc::result_out_of_range) {
      if (!underflows(lexeme)) return error("number out of range");
      v = lexeme.front() == '-' ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || !std::isfinite(v)) {
      return error("number out of range");
    }
    out = Value(v);
    return true;
  }

  // Out of range towards zero: a negative exponent, or no exponent and no integer part.
  static bool underflows(std::string_view lexeme) {
    auto e = lexeme.find_first_of("eE");
    if (e != std::string_view::npos) return lexeme.size() > e + 1 && lexeme[e + 1] == '-';
    return lexeme.starts_with("0.") || lexeme.starts_with("-0.");
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return error("EOF while parsing a string");
      char c = s_[i_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return error("invalid escape");
      // Each digit shifts the earlier ones up by four bits: 00e9 ends as 14 * 16 + 9 = 233.
      out = out * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  bool unicode_escape(std::string& out) {
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low surrogate is valid only as the second half of a pair, which is consumed further down,
    // so meeting one first is an error.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return error("invalid unicode code point");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
        if (i_ >= s_.size()) return error("EOF while parsing a string");
        return error("lone leading surrogate in hex escape");
      }
      i_ += 2;
      std::uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    utils::utf8_append(out, static_cast<char32_t>(cp));
    return true;
  }

  bool escape(std::string& out) {
    if (i_ >= s_.size()) return error("EOF while parsing a string");
    char c = s_[i_++];
    switch (c) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        return unicode_escape(out);
      default:
        return error("invalid escape");
    }
  }

  // After the opening quote; leaves i_ after the closing quote.
  bool string(std::string& out) {
    while (true) {
      if (i_ >= s_.size()) return error("EOF while parsing a string");
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fall
      // into the control character branch.
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        // Consumed first so that the column falls on the control character; a raw line feed is
        // therefore reported at column 0 of the next line.
        ++i_;
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++i_;
      } else {
        char32_t cp = 0;
        // The decoder serves only to validate and measure the sequence; the original bytes are
        // then copied as they are. Length 0 means malformed, and leaving on it also keeps the loop
        // from standing still.
        std::size_t len = utils::utf8_decode(s_, i_, cp);
        if (len == 0) return peek_error("invalid unicode code point");
        out.append(s_.substr(i_, len));
        i_ += len;
      }
    }
  }

  bool array(Value& out, int depth) {
    // Checked before the bracket is consumed, so the error points at the bracket that goes too
    // deep.
    if (depth >= MAX_DEPTH) return peek_error("recursion limit exceeded");
    ++i_;
    out = Value::array();
    skip_ws();
    if (peek() == ']') {
      ++i_;
      return true;
    }
    while (true) {
      Value element;
      if (!value(element, depth)) return false;
      out.push_back(std::move(element));
      skip_ws();
      auto c = peek();
      if (!c) return peek_error("EOF while parsing a list");
      if (*c == ']') {
        ++i_;
        return true;
      }
      if (*c != ',') return peek_error("expected `,` or `]`");
      ++i_;
      skip_ws();
      // Without this test value() would meet the bracket and report "expected value" instead.
      if (peek() == ']') return peek_error("trailing comma");
    }
  }

  bool object(Value& out, int depth) {
    if (depth >= MAX_DEPTH) return peek_error("recursion limit exceeded");
    ++i_;
    out = Value::object();
    skip_ws();
    if (peek() == '}') {
      ++i_;
      return true;
    }
    while (true) {
      if (!member(out, depth)) return false;
      skip_ws();
      auto c = peek();
      if (!c) return peek_error("EOF while parsing an object");
      if (*c == '}') {
        ++i_;
        return true;
      }
      if (*c != ',') return peek_error("expected `,` or `}`");
      ++i_;
      skip_ws();
      if (peek() == '}') return peek_error("trailing comma");
    }
  }

  bool member(Value& out, int depth) {
    auto c = peek();
    if (!c) return peek_error("EOF while parsing a value");
    if (*c != '"') return peek_error("key must be a string");
    ++i_;
    std::string key;
    if (!string(key)) return false;
    if (strict_ && out.contains(key)) return error(duplicate_field(key));
    skip_ws();
    c = peek();
    if (!c) return peek_error("EOF while parsing an object");
    if (*c != ':') return peek_error("expected `:`");
    ++i_;
    Value v;
    if (!value(v, depth)) return false;
    // Assignment through the index overwrites an earlier member of the same name, which is how the
    // non-strict mode keeps the last one.
    out[std::move(key)] = std::move(v);
    return true;
  }
};

}  // namespace

utils::Result<Value> parse(std::string_view text) {
  return Parser(text, false).run();
}

utils::Result<Value> parse_strict(std::string_view text) {
  return Parser(text, true).run();
}

}  // namespace json
