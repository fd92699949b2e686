/*
 * Pins the exact text the JSON writer produces: the shortest digits for both float widths, key
 * order, two-space indentation, escaping, and the replacement of invalid UTF-8. The float tables
 * call the formatters directly, the middle tests dump whole values, and the last one parses a text
 * and expects the same bytes back.
 */
#include "json/write.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/parse.hpp"

namespace {

TEST(FormatFloat, ShortestRoundTripWithAFraction) {
  // The digits are the shortest that read back as the same double, so 0.7f widened to double shows
  // its own value, 0.699999988079071. Plain notation holds up to 1e15 and down to 0.00001; 1e16
  // and 0.000001 take an exponent.
  struct Row {
    double in;
    const char* out;
  } f64_rows[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {static_cast<double>(0.7f), "0.699999988079071"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {123456789.125, "123456789.125"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.2345e-7, "1.2345e-7"},
      {1.8446744073709552e19, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& row : f64_rows) EXPECT_EQ(json::format_f64(row.in), row.out) << row.out;

  // The float width has its own limits: 1e13f already takes an exponent, while 1e-6f is still
  // written out as 0.000001.
  struct F32Row {
    float in;
    const char* out;
  } f32_rows[] = {
      {0.1f, "0.1"},   {0.7f, "0.7"},       {1.0f, "1.0"},   {16777216.0f, "16777216.0"},
      {1e13f, "1e13"}, {1e-6f, "0.000001"}, {1e-7f, "1e-7"}, {3.4028235e38f, "3.4028235e38"},
  };
  for (const auto& row : f32_rows) EXPECT_EQ(json::format_f32(row.in), row.out) << row.out;
}

TEST(Dump, FloatsInValues) {
  // A JSON value holds its floats as doubles, so a plain cast of 0.7f prints the long digits;
  // f32_as_written is what keeps the short 0.7.
  nlohmann::json v = {{"volume", static_cast<double>(0.7f)}, {"shown", json::f32_as_written(0.7f)}, {"one", 1.0}};
  EXPECT_EQ(json::dump(v), R"({"one":1.0,"shown":0.7,"volume":0.699999988079071})");
}

TEST(Dump, SortedOrInsertionOrderAndPretty) {
  nlohmann::ordered_json ordered;
  ordered["wrong"] = "a";
  ordered["right"] = "b";
  EXPECT_EQ(json::dump(ordered), R"({"wrong":"a","right":"b"})");
  nlohmann::json sorted;
  sorted["wrong"] = "a";
  sorted["right"] = "b";
  // Plain nlohmann objects sort keys by byte, which puts the capital Z before the lower-case
  // names.
  sorted["Z"] = nullptr;
  EXPECT_EQ(json::dump(sorted), R"({"Z":null,"right":"b","wrong":"a"})");

  nlohmann::json nested = {
      {"b", {1, 2}}, {"a", nlohmann::json::object()}, {"c", nlohmann::json::array()}, {"d", {{"x", true}}}};
  EXPECT_EQ(json::dump_pretty(nested),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": [],\n  \"d\": {\n    \"x\": true\n  }\n}");
  EXPECT_EQ(json::dump_pretty(nlohmann::json(5)), "5");
}

TEST(Dump, EscapesAndInvalidUtf8NeverThrows) {
  // A cut-off but so far valid sequence (e0 b8) becomes one replacement character, while the three
  // bytes of an encoded surrogate become one each.
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"escapes", "\"\\/\b\f\n\r\t", R"("\"\\/\b\f\n\r\t")"},
      {"other controls", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"thai", "ไทย", "\"ไทย\""},
      {"lone byte", "a\xffz", "\"a\xEF\xBF\xBDz\""},
      {"truncated sequence is one replacement", "a\xe0\xb8z", "\"a\xEF\xBF\xBDz\""},
      {"surrogate bytes", "\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& row : rows) {
    nlohmann::json v = row.in;
    std::string out;
    EXPECT_NO_THROW(out = json::dump(v)) << row.name;
    EXPECT_EQ(out, row.out) << row.name;
    // The same bytes also go through the key path, where the check is only that nothing throws.
    nlohmann::json key_holder = {{row.in, 1}};
    EXPECT_NO_THROW(out = json::dump_pretty(key_holder)) << row.name;
  }
}

TEST(Dump, RoundTripsThroughTheParser) {
  // The keys are already in sorted order, which the byte comparison relies on, and
  // 18446744073709551615 is the largest 64-bit unsigned value, which a detour through double would
  // round.
  std::string text = R"({"a":[1,-2,3.5,1e20,true,null,"x"],"b":{"c":18446744073709551615}})";
  auto v = json::parse(text);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(json::dump(*v), text);
}

}  // namespace
