// The pages' events through `track_event`, the native-only kinds, the buckets, and the
// privacy rule that no event carries free text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "json/write.hpp"
#include "support/page_invoke.hpp"
#include "telemetry/buffer.hpp"
#include "telemetry/install.hpp"
#include "utils/clock.hpp"

namespace {

using namespace telemetry;

// The outcome of one page call: `json` holds the result when `resolved` is true and the refusal
// reason otherwise.
struct Answer {
  bool resolved;
  std::string json;
};

// Joins a page dispatcher to a real buffer, so a test sends the JSON a page would send and then
// looks at what was recorded. The members are destroyed in reverse order: the dispatcher goes
// before the buffer its handlers were installed with, and the buffer before its clock.
class TrackEvent : public ::testing::Test {
 protected:
  TrackEvent() { install_handlers(pages.dispatcher, buffer); }

  Answer invoke(const std::string& args) {
    // An empty optional means the handler had not answered by the time the call returned.
    auto answer = pages.invoke("track_event", args);
    EXPECT_TRUE(answer.has_value()) << "synchronous: answered before the call returns";
    return answer ? Answer{answer->first, answer->second} : Answer{false, "unanswered"};
  }

  utils::FakeClock clock;
  Buffer buffer{clock};
  test_support::PageDispatch pages;
};

// Each row ends in one of three ways: recorded, accepted but dropped, or refused with a reason.
// The native-only kinds are still read in full before being dropped, so a malformed crash event is
// refused while a well-formed one resolves and leaves no trace.
TEST_F(TrackEvent, ReadsStrictlyAndRecordsOnlyWhatItRead) {
  const std::string prefix = "invalid args `event` for command `track_event`: ";
  struct Row {
    const char* name;
    std::string event;                   // the `event` argument's JSON
    std::optional<TelemetryEvent> kept;  // recorded; nullopt with `error` empty: accepted, dropped
    std::string error;                   // a part of the reason after the fixed prefix
  } rows[] = {
      {"no props", R"({"name":"raw_copy"})", RawCopy{}, ""},
      {"null props", R"({"name":"raw_copy","props":null})", RawCopy{}, ""},
      {"empty props on a kind without", R"({"name":"raw_copy","props":{}})", std::nullopt, "expected unit"},
      {"never sent natively, still accepted", R"({"name":"ax_skipped"})", AxSkipped{}, ""},
      {"onboarding step", R"({"name":"onboarding_step","props":{"step":3,"of":7}})", OnboardingStep{3, 7}, ""},
      {"step too large", R"({"name":"onboarding_step","props":{"step":300,"of":7}})", std::nullopt, "`300`"},
      {"step negative", R"({"name":"onboarding_step","props":{"step":-1,"of":7}})", std::nullopt, "`-1`"},
      {"step as a fraction", R"({"name":"onboarding_step","props":{"step":3.0,"of":7}})", std::nullopt,
       "floating point"},
      {"props missing", R"({"name":"onboarding_step"})", std::nullopt, "missing field `props`"},
      {"props null on a kind with props", R"({"name":"onboarding_step","props":null})", std::nullopt, "null"},
      {"timing with the two required marks",
       R"({"name":"dictation_timing","props":{"audio_ms":900,"processing_ms":40}})",
       DictationTiming{900, std::nullopt, 40, std::nullopt}, ""},
      {"timing with null saved marks",
       R"({"name":"dictation_timing","props":{"audio_ms":1,"audio_saved_ms":null,"processing_ms":2,"text_saved_ms":5}})",
       DictationTiming{1, std::nullopt, 2, 5}, ""},
      {"timing at the u64 limit",
       R"({"name":"dictation_timing","props":{"audio_ms":18446744073709551615,"processing_ms":0}})",
       DictationTiming{18446744073709551615u, std::nullopt, 0, std::nullopt}, ""},
      {"timing without processing_ms", R"({"name":"dictation_timing","props":{"audio_ms":1}})", std::nullopt,
       "missing field `processing_ms`"},
      {"name missing", R"({"props":{}})", std::nullopt, "missing field `name`"},
      {"name in other case", R"({"name":"Raw_Copy"})", std::nullopt, "unknown variant `Raw_Copy`"},
      {"name with a trailing blank", R"({"name":"raw_copy "})", std::nullopt, "unknown variant `raw_copy `"},
      {"name not a string", R"({"name":7})", std::nullopt, "integer `7`"},
      {"not an object", R"("raw_copy")", std::nullopt, "string \"raw_copy\""},
      {"paste reason", R"({"name":"paste_failed","props":{"reason":"no_text_field"}})",
       PasteFailed{PasteFailReason::NoTextField}, ""},
      {"paste reason in another form", R"({"name":"paste_failed","props":{"reason":"NoReceipt"}})", std::nullopt,
       "unknown variant `NoReceipt`"},
      {"retry result", R"({"name":"stt_retry","props":{"result":"expired"}})", SttRetry{RetryResult::Expired}, ""},
      {"extra keys ignored", R"({"name":"paste_failed","at":"x","props":{"reason":"no_receipt","app":"Mail"}})",
       PasteFailed{PasteFailReason::NoReceipt}, ""},
      {"crash is dropped", R"({"name":"crash","props":{"hash":"0badf00d","version":"4.0.0"}})", std::nullopt, ""},
      {"unclean exit is dropped", R"({"name":"unclean_exit","props":{"version":"4.0.0"}})", std::nullopt, ""},
      {"pet roam is dropped", R"({"name":"pet_roam","props":{"state":"on","reason":"user"}})", std::nullopt, ""},
      {"pet daily is dropped",
       R"({"name":"pet_daily","props":{"petted":"0","hides_auto":"1-5","hides_manual":"6+","hook_seen":true,"main_cpu_bucket":"lt1"}})",
       std::nullopt, ""},
      {"a malformed native-only kind still fails", R"({"name":"crash","props":{"hash":1,"version":"4.0.0"}})",
       std::nullopt, "integer `1`"},
  };
  for (const auto& row : rows) {
    // The buffer is shared by all rows and never emptied, so each row compares with the size just
    // before its own call. This works because the recorded rows stay far below the 200 at which
    // the ring stops growing.
    auto before = buffer.snapshot().events.size();
    // The row's text is pasted in as raw JSON, which lets a row send something that is not an
    // object, such as a bare string.
    auto answer = invoke(R"({"event":)" + row.event + "}");
    auto events = buffer.snapshot().events;
    if (row.error.empty()) {
      EXPECT_TRUE(answer.resolved) << row.name << ": " << answer.json;
      // A page gets the same `null` whether its event was recorded or dropped, so it cannot tell
      // the two apart from the answer.
      EXPECT_EQ(answer.json, "null") << row.name;
    } else {
      EXPECT_FALSE(answer.resolved) << row.name;
      // The reason arrives as a JSON string. Parsing it removes the escapes, so a row can look for
      // plain quotes as in `string "raw_copy"`.
      auto text = nlohmann::json::parse(answer.json).get<std::string>();
      EXPECT_TRUE(text.starts_with(prefix)) << row.name << ": " << text;
      // Only a telling part of the reason is searched for, such as the offending value or the
      // missing field, so the rest of the wording may change.
      EXPECT_NE(text.find(row.error), std::string::npos) << row.name << ": " << text;
    }
    if (row.kept) {
      // Stops here when nothing was added, because back() below would then show an earlier row's
      // event or read an empty list.
      ASSERT_EQ(events.size(), before + 1) << row.name;
      EXPECT_EQ(events.back().event, *row.kept) << row.name;
    } else {
      EXPECT_EQ(events.size(), before) << row.name;
    }
  }
}

// With no `event` key at all there is no value to read, so the reason names the command and the
// missing key instead of a fault inside the event. It is compared whole, and nothing may be
// recorded.
TEST_F(TrackEvent, MissingArgumentIsTheBridgesText) {
  auto answer = invoke("{}");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.json,
            R"("invalid args `event` for command `track_event`: command track_event missing required key event")");
  EXPECT_TRUE(buffer.snapshot().events.empty());
}

// Checks the written form and then the way back. An unset optional prop disappears instead of
// becoming null, and a kind without props has no `props` key, yet the reader restores an equal
// event from both.
TEST(EventJson, AbsentOptionalPropsAreLeftOutAndKindsWithoutPropsHaveNone) {
  struct Row {
    TelemetryEvent event;
    std::string json;
  } rows[] = {
      {DictationTiming{900, std::nullopt, 40, std::nullopt},
       R"({"name":"dictation_timing","props":{"audio_ms":900,"processing_ms":40}})"},
      {DictationTiming{900, 12, 40, 55},
       R"({"name":"dictation_timing","props":{"audio_ms":900,"audio_saved_ms":12,"processing_ms":40,"text_saved_ms":55}})"},
      {FirstPaste{}, R"({"name":"first_paste"})"},
      {PasteFailed{PasteFailReason::NoReceipt}, R"({"name":"paste_failed","props":{"reason":"no_receipt"}})"},
      {PetDaily{PetBucket::Zero, PetBucket::OneToFive, PetBucket::SixPlus, true, PetCpuBucket::OneTo3},
       R"({"name":"pet_daily","props":{"hides_auto":"1-5","hides_manual":"6+","hook_seen":true,"main_cpu_bucket":"1to3","petted":"0"}})"},
  };
  for (const auto& row : rows) {
    // Exact text comparison also pins the key order, which is alphabetical: `petted` comes last
    // although PetDaily takes it first.
    EXPECT_EQ(json::dump(to_json(row.event)), row.json);
    // The pages' reader takes back what the native side writes.
    auto back = read_event(to_json(row.event));
    // Must hold before the dereference below. It also shows that read_event itself accepts
    // native-only kinds such as PetDaily, so dropping them is a separate, later step.
    ASSERT_TRUE(back) << row.json;
    EXPECT_EQ(*back, row.event);
  }
}

// The rows sit on both sides of each bucket edge, where an off-by-one would show: 5 is still "1-5"
// and 6 is "6+". The largest 32-bit count must land in the open-ended bucket.
TEST(Buckets, CountsAndCpuShareFallIntoTheirBuckets) {
  struct CountRow {
    std::uint32_t count;
    std::string_view bucket;
  } counts[] = {{0, "0"}, {1, "1-5"}, {5, "1-5"}, {6, "6+"}, {4'294'967'295u, "6+"}};
  for (const auto& row : counts) EXPECT_EQ(wire(count_bucket(row.count)), row.bucket) << row.count;

  // The share is CPU time over elapsed time: 10 of 1000 ms is 1% and opens "1to3", and 30 of 1000
  // is 3% and still belongs to it. 31 of 1000 is 3.1% and must give "gt3", so a percentage cut to
  // a whole number would be wrong. Zero elapsed time gives "lt1" and must not be divided by.
  struct CpuRow {
    std::uint64_t cpu_ms, out_ms;
    std::string_view bucket;
  } cpus[] = {{500, 0, "lt1"}, {9, 1000, "lt1"}, {10, 1000, "1to3"}, {30, 1000, "1to3"}, {31, 1000, "gt3"}};
  for (const auto& row : cpus) {
    EXPECT_EQ(wire(cpu_bucket(row.cpu_ms, row.out_ms)), row.bucket) << row.cpu_ms << "/" << row.out_ms;
  }
}

// Every kind, as the native side would build it.
template <std::size_t... I>
std::vector<TelemetryEvent> every_kind(std::index_sequence<I...>) {
  // Builds one default-constructed event for each alternative of the variant, by index. A kind
  // added to the variant joins the list by itself, and one without a default constructor fails to
  // compile.
  return {TelemetryEvent(std::in_place_index<I>)...};
}

// Gathers each text prop with its key for the caller to judge. It does not descend into objects or
// arrays, so it reports those as failures; text inside them would otherwise go unchecked.
void collect_strings(const nlohmann::json& props, std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& [key, value] : props.items()) {
    if (value.is_string()) out.emplace_back(key, value.get<std::string>());
    if (value.is_object() || value.is_array()) ADD_FAILURE() << "nested value under " << key;
  }
}

TEST(Privacy, NoEventCarriesFreeText) {
  // Text may leave only as an enumeration's wire value or as the crash hash and version
  // tokens; a new prop holding any other text (a name, a path, a transcript) fails here.
  const std::set<std::string> enumerations = {"no_receipt",
                                              "secure_field",
                                              "no_text_field",
                                              "no_accessibility",
                                              "ok",
                                              "failed",
                                              "expired",
                                              "deleted",
                                              "on",
                                              "off",
                                              "user",
                                              "kill",
                                              "mdm",
                                              "no_room",
                                              "0",
                                              "1-5",
                                              "6+",
                                              "lt1",
                                              "1to3",
                                              "gt3"};
  // For these two keys any text that passes is_token() is accepted. Under another key the same
  // text has to be in the list above.
  const std::set<std::string> token_keys = {"hash", "version"};
  auto kinds = every_kind(std::make_index_sequence<std::variant_size_v<TelemetryEvent>>());
  // Adding a kind breaks this count on purpose of the check: the value lists below and above have
  // to be looked at again together with the new kind's props.
  ASSERT_EQ(kinds.size(), 18u);
  for (auto& kind : kinds) {
    // A text prop set to something free-form must not survive as such.
    std::visit(
        [](auto& e) {
          // The test on the member is made at compile time for each kind, so kinds without a
          // `hash` skip the assignment and still compile.
          if constexpr (requires { e.hash; }) e.hash = "0badf00d";
          if constexpr (requires { e.version; }) e.version = "4.0.0";
        },
        kind);
    auto wire_form = to_json(kind);
    std::vector<std::pair<std::string, std::string>> strings;
    // Kinds without props have no `props` key, and indexing a non-const JSON object with a missing
    // key would insert one.
    if (wire_form.contains("props")) collect_strings(wire_form["props"], strings);
    for (const auto& [key, value] : strings) {
      // An enumeration value is accepted under any key, while a token counts only under the keys
      // meant for it.
      bool allowed = enumerations.contains(value) || (token_keys.contains(key) && is_token(value));
      EXPECT_TRUE(allowed) << wire_name(kind) << "." << key << " carries free text \"" << value << "\"";
    }
    // The prop checks look only below `props`, so a value placed beside it would slip past them.
    // Only the two known keys may stand at the top level.
    for (const auto& [key, value] : wire_form.items()) {
      EXPECT_TRUE(key == "name" || key == "props") << wire_name(kind) << " has top-level " << key;
    }
  }
  // Number props are step numbers, timings or nothing else.
  std::regex number_keys("audio_ms|audio_saved_ms|processing_ms|text_saved_ms|step|of");
  for (const auto& kind : kinds) {
    auto wire_form = to_json(kind);
    if (!wire_form.contains("props")) continue;
    for (const auto& [key, value] : wire_form["props"].items()) {
      // Booleans are not numbers for the JSON library, so a flag such as `hook_seen` passes
      // without being listed.
      if (value.is_number()) {
        EXPECT_TRUE(std::regex_match(key, number_keys)) << wire_name(kind) << "." << key;
      }
    }
  }
}

}  // namespace
