/*
 * Pins down how JSON text becomes a value and what is said when it does not. Tables of inputs go
 * through json::parse, and the tests check either the exact reason with its line and column or the
 * kind and content of the value. json::parse_strict differs in refusing a key repeated within one
 * object. Results are compared through json::dump where the written form matters. The last tests
 * cover very deep nesting and thousands of randomly damaged texts, where the parser has to return
 * a failure and not throw or crash.
 */
#include "json/parse.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/reader_errors.hpp"
#include "json/write.hpp"

namespace {

TEST(Parse, FailuresNameTheReasonAndPosition) {
  struct Row {
    const char* name;
    std::string text;
    const char* error;
  } rows[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"only spaces", "  \n ", "EOF while parsing a value at line 2 column 1"},
      {"garbage", "x", "expected value at line 1 column 1"},
      {"html", "<html>", "expected value at line 1 column 1"},
      {"trailing", "{} x", "trailing characters at line 1 column 4"},
      {"two values", "1 2", "trailing characters at line 1 column 3"},
      {"open object", "{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"open list", "[1,\n2", "EOF while parsing a list at line 2 column 1"},
      {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"missing comma in object", "{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"missing comma in list", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"trailing comma", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"key not a string", "{1: 2}", "key must be a string at line 1 column 2"},
      {"bad ident", "nul", "EOF while parsing a value at line 1 column 3"},
      {"wrong ident", "trux", "expected ident at line 1 column 4"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"lone minus", "-x", "invalid number at line 1 column 2"},
      {"bad fraction", "1.x", "invalid number at line 1 column 3"},
      {"huge", "1e400", "number out of range at line 1 column 5"},
      {"bad escape", "\"\\q\"", "invalid escape at line 1 column 3"},
      {"raw newline in string", "\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"lone surrogate", "\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"invalid utf-8", "[\"a\xff\"]", "invalid unicode code point at line 1 column 4"},
      {"truncated utf-8", "\"\xe0\xb8\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& row : rows) {
    auto r = json::parse(row.text);
    // ASSERT, because error() may be read only when the result holds no value.
    ASSERT_FALSE(r.has_value()) << row.name;
    EXPECT_EQ(r.error().code, json::PARSE_ERROR) << row.name;
    EXPECT_EQ(r.error().detail, row.error) << row.name;
  }
}

// The spelling decides the kind: a fraction or exponent makes a float even when the value is
// whole. Integers outside 64 bits become floats too, with 18446744073709551615 the last unsigned
// and -9223372036854775808 the lowest signed one. -0 is a float because an integer could not keep
// its sign.
TEST(Parse, KeepsTheWrittenKindOfNumbers) {
  struct Row {
    const char* text;
    nlohmann::json::value_t kind;
  } rows[] = {
      {"5", nlohmann::json::value_t::number_unsigned},
      {"-5", nlohmann::json::value_t::number_integer},
      {"5.0", nlohmann::json::value_t::number_float},
      {"5e0", nlohmann::json::value_t::number_float},
      {"1E3", nlohmann::json::value_t::number_float},
      {"-0", nlohmann::json::value_t::number_float},
      {"18446744073709551615", nlohmann::json::value_t::number_unsigned},
      {"18446744073709551616", nlohmann::json::value_t::number_float},
      {"-9223372036854775808", nlohmann::json::value_t::number_integer},
      {"-9223372036854775809", nlohmann::json::value_t::number_float},
  };
  for (const auto& row : rows) {
    auto r = json::parse(row.text);
    ASSERT_TRUE(r.has_value()) << row.text;
    EXPECT_EQ(r->type(), row.kind) << row.text;
  }
  // A number too small for a double becomes zero, whereas one too large, such as 1e400, is an
  // error.
  EXPECT_EQ(json::parse("1e-400")->get<double>(), 0.0);
}

TEST(Parse, DuplicateKeysLastWinsOrStrictRefusal) {
  std::string text = "{\"a\": 1,\n \"b\": {\"c\": 1, \"c\": 2}}";
  auto lenient = json::parse(text);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(json::dump(*lenient), "{\"a\":1,\"b\":{\"c\":2}}");
  auto strict = json::parse_strict(text);
  ASSERT_FALSE(strict.has_value());
  // Column 18 is the closing quote of the second "c", so the repeat is reported before its value
  // is read.
  EXPECT_EQ(strict.error().detail, "duplicate field `c` at line 2 column 18");
  // The same key may return in a nested object or in a sibling; keys have to be unique only within
  // one object.
  EXPECT_TRUE(json::parse_strict("{\"a\": {\"a\": 1}, \"b\": [{\"a\": 1}, {\"a\": 2}]}").has_value());
}

TEST(Parse, StringsEscapesAndWhiteSpace) {
  auto r = json::parse(
      " \t\r\n{\"t\": \"\\u0e44\\u0e17\\u0e22 \\ud83d\\ude00 \\\"q\\\" \\/ \\n\", \"k\": [true, false, null]} \n");
  ASSERT_TRUE(r.has_value()) << r.error().detail;
  EXPECT_EQ((*r)["t"].get<std::string>(), "ไทย 😀 \"q\" / \n");
  EXPECT_EQ(json::dump((*r)["k"]), "[true,false,null]");
  EXPECT_FALSE(json::parse("{} \f").has_value());  // form feed is not JSON white space
}

TEST(Parse, DeepNestingStopsWithoutCrashing) {
  std::string ok(127, '[');
  ok += std::string(127, ']');
  EXPECT_TRUE(json::parse(ok).has_value());
  // The 128th open bracket is refused, so the remaining ones are not descended into. Without the
  // limit a recursive reader would use up its stack on this input.
  std::string deep(100000, '[');
  auto r = json::parse(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().detail, "recursion limit exceeded at line 1 column 128");
}

TEST(Parse, DamagedInputNeverThrowsAndWhatParsesRoundTrips) {
  const std::string seed = R"({"a":[1,-2,3.5e2,"x\u00e9y",true,null],"b":{"c":"ไทย","d":{}}})";
  // A fixed seed makes mt19937 give the same sequence on each run, so a failing text can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    // One to four edits. The seed text is far longer than four bytes, so erasing cannot empty it
    // and the modulo by text.size() below stays valid.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          // An arbitrary byte may land inside a Thai character, so invalid UTF-8 is covered as
          // well.
          text[at] = static_cast<char>(rng() % 256);
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, static_cast<char>(rng() % 256));
          break;
      }
    }
    utils::Result<json::Value> r;
    ASSERT_NO_THROW(r = json::parse_strict(text)) << text;
    // Refusing a damaged text is a correct result; only texts that still parse are checked
    // further.
    if (!r) continue;
    auto again = json::parse(json::dump(*r));
    ASSERT_TRUE(again.has_value()) << text;
    // Values are compared, not texts, because dump may spell a number or an escape differently
    // from the input.
    EXPECT_EQ(*again, *r) << text;
  }
}

}  // namespace
