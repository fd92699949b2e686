/*
 * Turns JSON texts into the account and registration records and checks which ones read and what
 * the account writes for the UI. Each text goes through the app's JSON parser first, so the
 * refusals tested here concern missing keys and wrong kinds of value, not broken syntax. Reading
 * is all or nothing: one bad part, however deep, gives no record.
 */
#include "api/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/parse.hpp"

namespace api {
namespace {

// Takes the result without a check, so the texts passed in must be well-formed JSON.
json::Value parsed(std::string_view text) {
  return json::parse(text).value();
}

// Reads and writes in one go, so a single text comparison covers the defaults, the key order and
// the escaping. A record that does not read gives nullopt and is never serialized.
std::optional<std::string> me_ui(std::string_view answer) {
  auto me = Me::from_value(parsed(answer));
  if (!me) return std::nullopt;
  std::string out;
  me->serialize(out);
  return out;
}

TEST(MeRecord, ReadsServiceAnswersAndWritesTheUiForm) {
  struct Row {
    const char* name;
    const char* answer;
    std::optional<std::string> ui;  // nullopt: the record fails to read
  };
  // Leaving out an optional key and giving it as null are different things. A missing dictionary,
  // heard or email_verified takes its default, while null in its place fails the record; email
  // alone accepts null. The output has a fixed key order and names every key, so an absent email
  // is written as null and an entry without heard gets an empty list.
  const Row rows[] = {
      {"only required keys take the defaults", R"({"now":"2026-01-01T00:00:00Z","min_version":"3.0.0"})",
       R"({"now":"2026-01-01T00:00:00Z","email":null,"dictionary":[],"min_version":"3.0.0","email_verified":false})"},
      {"full record, Thai unescaped",
       R"({"now":"n","email":"a@b.th","dictionary":[{"term":"มิ้น","heard":["มิน","มีน"]},{"term":"x"}],)"
       R"("min_version":"4.0.0","email_verified":true})",
       R"({"now":"n","email":"a@b.th","dictionary":[{"term":"มิ้น","heard":["มิน","มีน"]},{"term":"x","heard":[]}],)"
       R"("min_version":"4.0.0","email_verified":true})"},
      {"null email reads as absent", R"({"now":"n","min_version":"v","email":null})",
       R"({"now":"n","email":null,"dictionary":[],"min_version":"v","email_verified":false})"},
      {"unknown keys of any kind are skipped",
       R"({"x":{"a":[1,null]},"now":"n","y":null,"min_version":"v","z":3.5,"plan":"pro"})",
       R"({"now":"n","email":null,"dictionary":[],"min_version":"v","email_verified":false})"},
      {"repeated key counts with its last value, also inside an entry",
       R"({"now":"a","now":"b","min_version":"v","dictionary":[{"term":"t1","term":"t2"}]})",
       R"({"now":"b","email":null,"dictionary":[{"term":"t2","heard":[]}],"min_version":"v","email_verified":false})"},
      {"missing now", R"({"min_version":"v"})", std::nullopt},
      {"missing min_version", R"({"now":"n"})", std::nullopt},
      {"null dictionary", R"({"now":"n","min_version":"v","dictionary":null})", std::nullopt},
      {"null heard", R"({"now":"n","min_version":"v","dictionary":[{"term":"t","heard":null}]})", std::nullopt},
      {"null email_verified", R"({"now":"n","min_version":"v","email_verified":null})", std::nullopt},
      {"one bad entry fails the record", R"({"now":"n","min_version":"v","dictionary":[{"term":"a"},{"heard":[]}]})",
       std::nullopt},
      {"number in place of text", R"({"now":5,"min_version":"v"})", std::nullopt},
      {"not an object", R"(["now","min_version"])", std::nullopt},
      {"null", "null", std::nullopt},
  };
  // Both sides are optionals, so a row that expects nullopt also fails if the record reads after
  // all.
  for (const auto& row : rows) {
    EXPECT_EQ(me_ui(row.answer), row.ui) << row.name;
  }
}

TEST(RegisterRespRecord, TakesTheTokenOnlyWithAReadableAccount) {
  auto ok = RegisterResp::from_value(parsed(R"({"device_token":"tok","me":{"now":"n","min_version":"v"}})"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->device_token, "tok");
  // The answer has no attached key, so this is the default.
  EXPECT_FALSE(ok->attached);
  EXPECT_EQ(ok->me.now, "n");

  // In order: an account without min_version, no account, no token, and null for attached. Three
  // of them carry a good token, which must not be taken when the rest does not read.
  const char* failing[] = {
      R"({"device_token":"tok","me":{"now":"n"}})",
      R"({"device_token":"tok"})",
      R"({"me":{"now":"n","min_version":"v"}})",
      R"({"device_token":"tok","me":{"now":"n","min_version":"v"},"attached":null})",
  };
  for (const char* answer : failing) {
    EXPECT_FALSE(RegisterResp::from_value(parsed(answer)).has_value()) << answer;
  }
  // Here attached comes before the account, and the value given replaces the default.
  auto attached =
      RegisterResp::from_value(parsed(R"({"device_token":"t","attached":true,"me":{"now":"n","min_version":"v"}})"));
  ASSERT_TRUE(attached.has_value());
  EXPECT_TRUE(attached->attached);
}

}  // namespace
}  // namespace api
