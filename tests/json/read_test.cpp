/*
 * Checks how parsed JSON values are turned into typed C++ values, and the exact reason given when
 * they do not fit. Each test parses a short text, hands the value to a reader and compares the
 * result or the failure text. Scalar readers are tested first. They are then passed as arguments
 * to the readers for optionals, lists, maps, arrays and structs, which hand an inner failure on
 * unchanged. The struct tests share one record type and cover the keyed form, the positional form,
 * defaults and stricter rules. The last test checks the message builders directly.
 */
#include "json/read.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/reader_errors.hpp"

namespace {

// A text that does not parse is recorded as a failure and replaced by JSON null, so the calling
// test can continue.
json::Value parsed(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r.value_or(json::Value());
}

// "ok:<value>" or the reason text, so one table covers both outcomes.
template <typename T>
std::string outcome(const utils::Result<T>& r) {
  if (!r) return r.error().detail;
  // The branches must be chosen at compile time, since the numeric one does not compile for a
  // string. Its unary plus promotes small integers to int, so a u8 prints as a number.
  if constexpr (std::is_same_v<T, bool>)
    return *r ? "ok:true" : "ok:false";
  else if constexpr (std::is_same_v<T, std::string>)
    return "ok:" + *r;
  else
    return "ok:" + std::to_string(+*r);
}

// Two kinds of failure are kept apart. An integer outside the range is an "invalid value", while
// another kind of JSON value is an "invalid type". 3.0 and 5e0 count as the wrong type although
// they are whole, because the parser stored them as floats. The message shows the stored value,
// not the source text, so 1E3 is reported as 1000.0. One above the u64 maximum is already a float
// when it gets here.
TEST(ReadIntegers, StrictWidths) {
  struct Row {
    const char* type;
    const char* text;
    std::string expected;
  } rows[] = {
      {"u8", "255", "ok:255"},
      {"u8", "256", "invalid value: integer `256`, expected u8"},
      {"u8", "-1", "invalid value: integer `-1`, expected u8"},
      {"u8", "3.0", "invalid type: floating point `3.0`, expected u8"},
      {"u16", "65535", "ok:65535"},
      {"u16", "65536", "invalid value: integer `65536`, expected u16"},
      {"u32", "4294967295", "ok:4294967295"},
      {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32", "5.0", "invalid type: floating point `5.0`, expected u32"},
      {"u32", "5e0", "invalid type: floating point `5.0`, expected u32"},
      {"u32", "1E3", "invalid type: floating point `1000.0`, expected u32"},
      {"u32", "-0", "invalid type: floating point `-0.0`, expected u32"},
      {"u32", "\"5\"", "invalid type: string \"5\", expected u32"},
      {"u32", "true", "invalid type: boolean `true`, expected u32"},
      {"u32", "null", "invalid type: null, expected u32"},
      {"u32", "[]", "invalid type: sequence, expected u32"},
      {"u32", "{}", "invalid type: map, expected u32"},
      {"u64", "18446744073709551615", "ok:18446744073709551615"},
      {"u64", "18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"u64", "-1", "invalid value: integer `-1`, expected u64"},
      {"i8", "-128", "ok:-128"},
      {"i8", "128", "invalid value: integer `128`, expected i8"},
      {"i8", "-129", "invalid value: integer `-129`, expected i8"},
      {"i16", "-32768", "ok:-32768"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i64", "-9223372036854775808", "ok:-9223372036854775808"},
      {"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", "0.5", "invalid type: floating point `0.5`, expected i64"},
  };
  for (const auto& row : rows) {
    json::Value v = parsed(row.text);
    std::string type = row.type;
    // Each reader returns a different type; outcome() turns them into strings so that one
    // expression can hold them. A type name not listed falls through to read_i64.
    std::string got = type == "u8"    ? outcome(json::read_u8(v))
                      : type == "u16" ? outcome(json::read_u16(v))
                      : type == "u32" ? outcome(json::read_u32(v))
                      : type == "u64" ? outcome(json::read_u64(v))
                      : type == "i8"  ? outcome(json::read_i8(v))
                      : type == "i16" ? outcome(json::read_i16(v))
                      : type == "i32" ? outcome(json::read_i32(v))
                                      : outcome(json::read_i64(v));
    EXPECT_EQ(got, row.expected) << row.type << " " << row.text;
  }
}

TEST(ReadIntegers, ErrorsAreReadErrors) {
  auto r = json::read_u8(parsed("256"));
  ASSERT_FALSE(r.has_value());
  // Read failures carry their own code, apart from the PARSE_ERROR used for text that is not valid
  // JSON.
  EXPECT_EQ(r.error().code, json::READ_ERROR);
}

TEST(ReadScalars, BooleansStringsAndFloats) {
  EXPECT_EQ(outcome(json::read_bool(parsed("true"))), "ok:true");
  // No conversion between kinds: 1 and "true" are both refused as booleans.
  EXPECT_EQ(outcome(json::read_bool(parsed("1"))), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(outcome(json::read_bool(parsed("\"true\""))), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(outcome(json::read_string(parsed("\"\""))), "ok:");
  EXPECT_EQ(outcome(json::read_string(parsed("\"a\\\"b\""))), "ok:a\"b");
  EXPECT_EQ(outcome(json::read_string(parsed("false"))), "invalid type: boolean `false`, expected a string");
  EXPECT_EQ(outcome(json::read_string(parsed("-7"))), "invalid type: integer `-7`, expected a string");
  EXPECT_EQ(json::read_f32(parsed("0.7")).value(), 0.7f);
  // The float readers also accept integers, while the integer readers refuse floats.
  EXPECT_EQ(json::read_f32(parsed("5")).value(), 5.0f);
  // This is 0.7f written out as a double; narrowing gives the same float back, so a stored value
  // survives the trip.
  EXPECT_EQ(json::read_f32(parsed("0.699999988079071")).value(), 0.7f);
  // Finite as a double but beyond the range of a float, so it is an error and does not become
  // infinity.
  EXPECT_EQ(json::read_f32(parsed("1e300")).error().detail, "invalid value: floating point `1e300`, expected f32");
  EXPECT_EQ(json::read_f32(parsed("-1e308")).error().detail, "invalid value: floating point `-1e308`, expected f32");
  // Slightly above the largest float as a double, yet it rounds to that float. The range has to be
  // judged after rounding, or this value would be refused.
  EXPECT_EQ(json::read_f32(parsed("3.4028235e38")).value(), std::numeric_limits<float>::max());
  EXPECT_EQ(json::read_f32(parsed("\"1\"")).error().detail, "invalid type: string \"1\", expected f32");
  EXPECT_EQ(json::read_f64(parsed("null")).error().detail, "invalid type: null, expected f64");
  // A double cannot hold this integer exactly. The reader and the C++ literal both round it to 2
  // to the 64th, so they compare equal.
  EXPECT_EQ(json::read_f64(parsed("18446744073709551615")).value(), 18446744073709551615.0);
}

TEST(ReadContainers, OptionalsSequencesMapsAndFixedArrays) {
  // The result has two layers: the outer one says whether reading worked, the inner one whether
  // there was a value. Null succeeds with an empty inner layer.
  auto none = json::read_optional(parsed("null"), json::read_u16);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(json::read_optional(parsed("7"), json::read_u16).value(), 7);
  // A value that is present but does not fit is a failure; it is not turned into an empty
  // optional.
  EXPECT_EQ(json::read_optional(parsed("70000"), json::read_u16).error().detail,
            "invalid value: integer `70000`, expected u16");

  EXPECT_EQ(json::read_vec(parsed("[\"a\",\"b\"]"), json::read_string).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(json::read_vec(parsed("{}"), json::read_string).error().detail, "invalid type: map, expected a sequence");
  // The failure is the element's own text, without its index in the list.
  EXPECT_EQ(json::read_vec(parsed("[\"a\",1]"), json::read_string).error().detail,
            "invalid type: integer `1`, expected a string");

  auto map = json::read_string_map(parsed("{\"b\": 2, \"a\": 1}"), json::read_u64);
  ASSERT_TRUE(map.has_value());
  // The map is ordered by key, so "a" comes first although the text has "b" first.
  EXPECT_EQ(map->begin()->first, "a");
  EXPECT_EQ(json::read_string_map(parsed("[]"), json::read_u64).error().detail,
            "invalid type: sequence, expected a map");

  // A short list reports the length it needs, while a long one is told to have fewer elements.
  // With the right length, a bad element reports its own failure, as in the row with 256.
  struct Row {
    const char* text;
    std::string expected;
  } face_rows[] = {
      {"[1, 2]", "ok 1 2"},
      {"[1]", "invalid length 1, expected an array of length 2"},
      {"[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
      {"\"x\"", "invalid type: string \"x\", expected an array of length 2"},
      {"[1, 256]", "invalid value: integer `256`, expected u8"},
  };
  for (const auto& row : face_rows) {
    auto face = json::read_array<2>(parsed(row.text), json::read_u8);
    const std::string got =
        face ? "ok " + std::to_string((*face)[0]) + " " + std::to_string((*face)[1]) : face.error().detail;
    EXPECT_EQ(got, row.expected) << row.text;
  }
}

// read_enum returns the position of the name in the list, so "bottom" gives 1. A variant may also
// be written as an object with one key and the value null. The name is looked up before the value
// is checked, so {"pop": 5} complains about the name and {"top": {}} about the value. Names are
// case-sensitive.
TEST(ReadEnum, WireNamesAndTheObjectForm) {
  static constexpr std::array<std::string_view, 3> NAMES{"top", "bottom", "none"};
  struct Row {
    const char* text;
    std::string expected;
  } rows[] = {
      {"\"bottom\"", "ok:1"},
      {"{\"none\": null}", "ok:2"},
      {"\"Top\"", "unknown variant `Top`, expected one of `top`, `bottom`, `none`"},
      {"{\"pop\": 5}", "unknown variant `pop`, expected one of `top`, `bottom`, `none`"},
      {"{\"top\": {}}", "invalid type: map, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"{\"top\": null, \"bottom\": null}", "invalid value: map, expected map with a single key"},
      {"null", "invalid type: null, expected string or map"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outcome(json::read_enum(parsed(row.text), NAMES)), row.expected) << row.text;
  }
  // The wording depends on the number of names: one stands alone, two are joined by "or", and
  // three or more follow "one of".
  static constexpr std::array<std::string_view, 2> TWO{"light", "dark"};
  EXPECT_EQ(json::find_variant("Dark", TWO).error().detail, "unknown variant `Dark`, expected `light` or `dark`");
  static constexpr std::array<std::string_view, 1> ONE{"only"};
  EXPECT_EQ(json::find_variant("x", ONE).error().detail, "unknown variant `x`, expected `only`");
}

struct Binding {
  std::string id, name, description, default_binding, current_binding;
};

// The fields write straight into b. Their order here matters three times: it assigns the positions
// of the array form, decides which missing field is named first, and sets the order of the names
// in the unknown-field message. Reordering the list therefore changes which arrays are read
// correctly.
utils::Result<void> read_binding(const json::Value& v, Binding& b, json::StructRules rules = {}) {
  return json::read_struct(v, "ShortcutBinding",
                           {json::field("id", b.id, json::read_string), json::field("name", b.name, json::read_string),
                            json::field("description", b.description, json::read_string),
                            json::field("default_binding", b.default_binding, json::read_string),
                            json::field("current_binding", b.current_binding, json::read_string)},
                           rules);
}

// With the default rules an unknown key such as "extra" is ignored, and an array is read by
// position but must have exactly five elements. A value of the wrong type is reported ahead of a
// missing field: {"id":1,"name":2} lacks three fields, yet the message is about the integer 1.
TEST(ReadStruct, ByKeyOrByPosition) {
  struct Row {
    const char* text;
    std::string expected;
  } rows[] = {
      {R"({"id":"a","name":"n","description":"d","default_binding":"x","current_binding":"y","extra":1})", "ok"},
      {R"(["a","n","d","x","y"])", "ok"},
      {R"({"id":"a","name":"n","description":"d","default_binding":"x"})", "missing field `current_binding`"},
      {R"({"name":"n"})", "missing field `id`"},
      {R"({"id":1,"name":2})", "invalid type: integer `1`, expected a string"},
      {R"(["a","n","d"])", "invalid length 3, expected struct ShortcutBinding with 5 elements"},
      {R"(["a","n","d","x","y","z"])", "invalid length 6, expected fewer elements in array"},
      {"\"a\"", "invalid type: string \"a\", expected struct ShortcutBinding"},
      {"null", "invalid type: null, expected struct ShortcutBinding"},
  };
  for (const auto& row : rows) {
    // A new record for each row, so nothing read earlier can carry over.
    Binding b;
    auto r = read_binding(parsed(row.text), b);
    EXPECT_EQ(r ? std::string("ok") : r.error().detail, row.expected) << row.text;
  }
  Binding b;
  ASSERT_TRUE(read_binding(parsed(R"(["a","n","d","x","y"])"), b).has_value());
  // The fifth element went to the fifth field in the list, which shows that the positions line up.
  EXPECT_EQ(b.current_binding, "y");
}

TEST(ReadStruct, NestedRecordsThroughLambdaReaders) {
  // Container readers want a function that returns its value, while read_binding fills a
  // reference, so this lambda adapts one to the other. The return type is spelled out because the
  // two return statements have different types.
  auto read_one = [](const json::Value& v) -> utils::Result<Binding> {
    Binding b;
    auto r = read_binding(v, b);
    if (!r) return std::unexpected(r.error());
    return b;
  };
  auto map = json::read_string_map(parsed(R"({"k": ["a","n","d","x","y"]})"), read_one);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->at("k").name, "n");
  // The reason comes from the inner record, and the key "k" is not mentioned.
  EXPECT_EQ(json::read_string_map(parsed(R"({"k": ["a"]})"), read_one).error().detail,
            "invalid length 1, expected struct ShortcutBinding with 5 elements");
  auto maybe = json::read_optional(parsed("null"), read_one);
  ASSERT_TRUE(maybe.has_value());
  // read_one would refuse null, so the empty optional shows that read_optional deals with null
  // itself.
  EXPECT_FALSE(maybe->has_value());
}

TEST(ReadStruct, FirstFailureInKeyOrderAndUnknownFields) {
  Binding b;
  // "current_binding" sorts before "id": its failure is the one reported.
  auto r = read_binding(parsed(R"({"id":1,"current_binding":2})"), b);
  EXPECT_EQ(r.error().detail, "invalid type: integer `2`, expected a string");
  // name and the later fields are missing too, but the unknown key is reported first.
  auto strict = read_binding(parsed(R"({"id":"a","zzz":1})"), b, {.deny_unknown_fields = true});
  EXPECT_EQ(strict.error().detail,
            "unknown field `zzz`, expected one of `id`, `name`, `description`, `default_binding`, `current_binding`");
  // With array_form off, a list that would otherwise be read by position is just a value of the
  // wrong type.
  auto no_array = read_binding(parsed(R"(["a","n","d","x","y"])"), b, {.array_form = false});
  EXPECT_EQ(no_array.error().detail, "invalid type: sequence, expected struct ShortcutBinding");
}

// field_or_keep leaves its variable alone when the key is absent, while optional_field clears it.
// size and note live outside the lambda, so their values carry over from one read to the next.
TEST(ReadStruct, DefaultsAndOptionals) {
  std::uint8_t size = 2;
  // Starts with text in it, so the first read proves that an absent key empties the optional and
  // does not merely leave it.
  std::optional<std::string> note = "stale";
  auto read = [&](const std::string& text) {
    return json::read_struct(
        parsed(text), "PetRoamSettings",
        {json::field_or_keep("size", size, json::read_u8), json::optional_field("note", note, json::read_string)});
  };
  ASSERT_TRUE(read("{}").has_value());
  // The 2 from the declaration is still there, so the starting value acts as the default.
  EXPECT_EQ(size, 2);
  EXPECT_FALSE(note.has_value());
  ASSERT_TRUE(read(R"({"size": 255, "note": null})").has_value());
  EXPECT_EQ(size, 255);
  EXPECT_FALSE(note.has_value());
  ASSERT_TRUE(read(R"([7, "hi"])").has_value());
  EXPECT_EQ(note, "hi");
  // One element is enough here because the second field may be absent. ShortcutBinding, whose
  // fields are required, refuses a short array.
  ASSERT_TRUE(read("[9]").has_value());
  EXPECT_EQ(size, 9);
  EXPECT_EQ(read(R"({"size": 256})").error().detail, "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read(R"({"size": -1})").error().detail, "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(read(R"({"size": 3.0})").error().detail, "invalid type: floating point `3.0`, expected u8");
  // Defaults excuse missing elements, not surplus ones: three elements for two fields still fail.
  EXPECT_EQ(read(R"([1, "a", 3])").error().detail, "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(read("true").error().detail, "invalid type: boolean `true`, expected struct PetRoamSettings");
}

TEST(ReaderErrors, BridgeArgumentTexts) {
  // The argument name comes first here and the command second, while missing_required_key and
  // bytes_payload take the command first. The parameters are plain texts, so a swap would compile
  // and show up only in the message.
  EXPECT_EQ(json::invalid_args("level", "set_log_level", "invalid value: integer `0`, expected 1-5"),
            "invalid args `level` for command `set_log_level`: invalid value: integer `0`, expected 1-5");
  EXPECT_EQ(json::missing_required_key("set_log_level", "level"), "command set_log_level missing required key level");
  EXPECT_EQ(json::bytes_payload("set_log_level", "level"),
            "command set_log_level expected a value for key level but the IPC call used a bytes payload");
  EXPECT_EQ(json::argument_without_name("x"), "command x has an argument with no name with a non-optional value");
  // found_string escapes the text it quotes: the newline appears as a backslash and an n, which
  // keeps the reason on one line.
  EXPECT_EQ(json::invalid_type(json::found_string("a\nb"), "u32"), "invalid type: string \"a\\nb\", expected u32");
  EXPECT_EQ(json::found_float(1e-7), "floating point `1e-7`");
  // An empty list of names has its own wording, as there is nothing to offer as expected.
  EXPECT_EQ(json::unknown_variant("x", {}), "unknown variant `x`, there are no variants");
}

}  // namespace
