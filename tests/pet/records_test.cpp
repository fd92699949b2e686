// The garden answer read strictly and written back for the main window.
#include <gtest/gtest.h>

#include "pet/read.hpp"
#include "pet/write.hpp"

namespace {

// Holds Thai text, escaped quotes and a backslash, so every snapshot built from it also exercises
// string escaping in the reader and the writer. The key order is the writer's and must stay so,
// because the tests compare whole texts.
constexpr std::string_view STYLE =
    R"({"body":"mint","accent":"","accessories":["hat","bow"],"name":"มิ้น \"จ๋า\"\\","pixels":[],"face":[2,4]})";

// The level comes in as raw JSON text, which lets a row write values that an unsigned argument
// could not carry, such as 3.0, -1 or 4294967296.
std::string public_pet(std::string_view id, std::string_view level) {
  return std::string(R"({"id":")") + std::string(id) + R"(","name":"Mint","buddy":"cat","style":)" +
         std::string(STYLE) + R"(,"level":)" + std::string(level) + "}";
}

// Every record and both absent forms, in the writer's own layout.
std::string full_snapshot() {
  // The pet inside an invitation has no level, unlike the pets of friends and waves.
  const std::string preview = R"({"id":"p2","name":"Ghosty","buddy":"ghost","style":)" + std::string(STYLE) + "}";
  // The numbers sit at the top of their ranges: 4294967295 is the largest 32-bit value,
  // 18446744073709551615 the largest 64-bit one and 255 the largest 8-bit one. A reader that went
  // through a double would lose the 64-bit value and break the comparison.
  return R"({"pet":)" + public_pet("p1", "4294967295") +
         R"(,"progress":{"usage_ms":18446744073709551615,"usage_count":12,"level":3,"level_progress_percent":255,)"
         R"("discoveries":[{"id":"d1","kind":"first\u0001","title_th":"ก้าวแรก","title_en":"First\tstep",)"
         R"("earned_at":"2026-12-01T00:00:00Z"}]},)"
         R"("social":{"available":true,"enabled":true,"verified":false,"code":"ABCDEF123456","friends":[)" +
         public_pet("f1", "2") + R"(],"incoming":[{"id":"r1","pet":)" + preview +
         R"(,"expires_at":"2026-12-20"}],"outgoing":[{"id":"r2","pet":null,"expires_at":"2026-12-21"}],)"
         R"("waves":[{"id":"w1","pet":)" + public_pet("f1", "2") +
         R"(,"created_at":"2026-12-16"}],"blocked":[{"id":"b1","name":"Bad\nName"}]},"server_day":"2026-12-16"})";
}

constexpr std::string_view EMPTY_SOCIAL =
    R"({"available":false,"enabled":false,"verified":false,"code":null,"friends":[],"incoming":[],"outgoing":[],)"
    R"("waves":[],"blocked":[]})";

// The extra text goes in front of another key, so a non-empty one must end with its own comma. The
// social text is inserted as given and need not be an object.
std::string minimal(std::string_view social = EMPTY_SOCIAL, std::string_view progress_extra = "") {
  return R"({"pet":)" + public_pet("p1", "1") + R"(,"progress":{"usage_ms":0,"usage_count":0,"level":1,)" +
         std::string(progress_extra) + R"("level_progress_percent":0,"discoveries":[]},"social":)" +
         std::string(social) + R"(,"server_day":"d"})";
}

// Equality of the bytes covers key order, number formatting and escapes at once, which a
// comparison of parsed values would miss. The two checks after it make sure that a null pet is
// read as absent and a present one as a record.
TEST(GardenRecords, AFullSnapshotRoundTripsByteForByte) {
  const std::string fixture = full_snapshot();
  auto read = pet::parse_snapshot(fixture);
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  EXPECT_EQ(pet::serialize_snapshot(*read), fixture);
  EXPECT_EQ(read->social.incoming.at(0).pet->name, "Ghosty");
  EXPECT_FALSE(read->social.outgoing.at(0).pet.has_value());
}

TEST(GardenRecords, AbsentOptionalsAndUnknownKeysAreWrittenInTheirOneForm) {
  struct Row {
    const char* name;
    std::string given;
    std::string written;
  };
  const std::string empty = minimal();
  // Each row gives an input that the reader tolerates and the single form in which it is written
  // back. In the last row the nine array values stand for available, enabled, verified, code,
  // friends, incoming, outgoing, waves and blocked, in that order.
  const Row rows[] = {
      {"an unknown key at depth is dropped", minimal(EMPTY_SOCIAL, R"("new_field":{"a":[1,{"b":null}]},)"), empty},
      {"a missing code is null",
       minimal(R"({"available":false,"enabled":false,"verified":false,"friends":[],"incoming":[],"outgoing":[],)"
               R"("waves":[],"blocked":[]})"),
       empty},
      {"an invitation without pet has pet null",
       minimal(R"({"available":false,"enabled":false,"verified":false,"code":null,"friends":[],)"
               R"("incoming":[{"id":"r","expires_at":"x"}],"outgoing":[],"waves":[],"blocked":[]})"),
       minimal(R"({"available":false,"enabled":false,"verified":false,"code":null,"friends":[],)"
               R"("incoming":[{"id":"r","pet":null,"expires_at":"x"}],"outgoing":[],"waves":[],"blocked":[]})")},
      {"a record as an array of its fields",
       minimal(R"([false,false,false,null,[],[],[],[],[]])"), empty},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = pet::parse_snapshot(row.given);
    ASSERT_TRUE(read.has_value()) << read.error().detail;
    EXPECT_EQ(pet::serialize_snapshot(*read), row.written);
  }
}

TEST(GardenRecords, OneBadFieldRefusesTheWholeAnswer) {
  // Has the same shape as minimal() but leaves the level open. The accepted value at the end of
  // the test shows that this frame is valid, so the refused rows fail because of their level.
  auto with_pet = [](std::string_view level) {
    return R"({"pet":)" + public_pet("p1", level) +
           R"(,"progress":{"usage_ms":0,"usage_count":0,"level":1,"level_progress_percent":0,"discoveries":[]},)"
           R"("social":)" + std::string(EMPTY_SOCIAL) + R"(,"server_day":"d"})";
  };
  // Changes the first match only. If the pattern is not found, find returns npos and
  // std::string::replace throws std::out_of_range, so a row cannot quietly test the unchanged
  // text.
  auto replace = [](std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string good = minimal();
  struct Row {
    const char* name;
    std::string answer;
  };
  // Each row but the last differs from a valid answer in one place. A wave with a null pet is
  // refused although an invitation with one is accepted. The array row has eight values where the
  // record has nine fields, so arrays are not padded with defaults.
  const Row rows[] = {
      {"a level with a fraction", with_pet("3.0")},
      {"a negative level", with_pet("-1")},
      {"a level past 32 bits", with_pet("4294967296")},
      {"a percent of 256", replace(good, R"("level_progress_percent":0)", R"("level_progress_percent":256)")},
      {"a face of one number", replace(good, R"("face":[2,4])", R"("face":[2])")},
      {"a face of three numbers", replace(good, R"("face":[2,4])", R"("face":[2,4,1])")},
      {"verified as a number", replace(good, R"("verified":false)", R"("verified":1)")},
      {"verified as a text", replace(good, R"("verified":false)", R"("verified":"true")")},
      {"a hello without its sender",
       replace(good, R"("waves":[])", R"("waves":[{"id":"w","pet":null,"created_at":"x"}])")},
      {"a key given twice", replace(good, R"("server_day":"d")", R"("server_day":"d","server_day":"e")")},
      {"no social", replace(good, std::string(R"(,"social":)") + std::string(EMPTY_SOCIAL), "")},
      {"an array of the wrong length", minimal(R"([false,false,false,null,[],[],[],[]])")},
      {"not JSON", "<html>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(pet::parse_snapshot(row.answer).has_value());
  }
  // The upper edge of the level: 4294967295 is read, while 4294967296 in the rows above is
  // refused.
  EXPECT_TRUE(pet::parse_snapshot(with_pet("4294967295")).has_value());
}

}  // namespace
