// The dictation's calls to the web service and the pet's request, against the stand-in
// service over real TLS on loopback.
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "web_api_fixture.hpp"

namespace api {
namespace {

using namespace std::chrono_literals;
using test_support::standins::WebReply;

// The account part of the sign-in answer in the last test. It is a std::string so that it can be
// joined with + there.
const std::string ME_JSON = R"({"now":"2026-12-16T04:00:00Z","email":null,"dictionary":[],"min_version":"3.0.0",)"
                            R"("email_verified":false})";

// A canonical 16 kHz mono 16-bit WAV file around four PCM bytes, zero bytes included.
std::vector<std::uint8_t> small_wav() {
  // Numbers are little-endian. The RIFF size 40 is the 48-byte total less 8. 0x3e80 is 16,000
  // samples a second, 0x7d00 is 32,000 bytes a second (16,000 * 2), and the data size is 4. The
  // two samples are the extremes -32768 and 32767.
  return {'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',  // RIFF, WAVE
          16,  0,   0,   0,   1,   0,   1,   0,   0x80, 0x3e, 0,   0,   0,    0x7d, 0,    0,    // PCM, mono, 16 kHz
          2,   0,   16,  0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   0x00, 0x80, 0xff, 0x7f};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  // Built from the byte range, not from a C string, so the zero bytes stay and the length is still
  // 48.
  return std::string(bytes.begin(), bytes.end());
}

// A read answer equals `expected`; none expected: the call failed with the network error.
template <typename T>
void expect_answer(const char* name, const ApiResult<T>& got, const std::optional<T>& expected) {
  if (!expected) {
    // An ASSERT here returns from this helper only, so the calling loop still goes on to its next
    // row.
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_TRUE(got.error().is_network()) << name;
    return;
  }
  ASSERT_TRUE(got.has_value()) << name << ": " << got.error().to_string();
  EXPECT_EQ(*got, *expected) << name;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class DictationCalls : public api::testing::WebApiTest {};

TEST_F(DictationCalls, SessionRequestBodiesAndTheGrant) {
  struct Row {
    const char* name;
    SessionReq req;
    const char* body;
  };
  // Bodies are compared as text with sorted keys. Missing IDs are sent as null, while
  // accepts_chunks appears only in the row that sets it.
  const Row rows[] = {
      {"first attempt",
       {.session_id = "5f0c6c4e-2d8a-4c61-9a39-0d7b1f6f2a10"},
       R"({"operation_id":null,"retry_of":null,"session_id":"5f0c6c4e-2d8a-4c61-9a39-0d7b1f6f2a10"})"},
      {"queued retry with chunks",
       {.session_id = "s2", .retry_of = "s1", .operation_id = "op-7", .accepts_chunks = true},
       R"({"accepts_chunks":true,"operation_id":"op-7","retry_of":"s1","session_id":"s2"})"},
  };
  auto api = registered_api();
  for (const auto& row : rows) {
    auto grant = run(api->stt_session(row.req));
    ASSERT_TRUE(grant.has_value()) << row.name << ": " << grant.error().to_string();
    // Both rows post to the same path, so the latest request is the one that belongs to this row.
    const auto sent = web_.requests("/api/stt/session").back();
    EXPECT_EQ(sent.body, row.body) << row.name;
    EXPECT_EQ(sent.content_type, "application/json") << row.name;
    EXPECT_EQ(sent.target, "/api/stt/session") << row.name;
    EXPECT_TRUE(grant->session_id.starts_with("sess_")) << row.name;
    EXPECT_EQ(grant->max_seconds, 300u) << row.name;
    // The upload address is a path without a host. upload_batch adds the service's origin to it.
    EXPECT_EQ(grant->upload_url, "/api/stt/upload/" + grant->session_id) << row.name;
    EXPECT_TRUE(grant->api_key.starts_with("key_")) << row.name;
    // The speech key never shows in the grant's log form.
    EXPECT_EQ(fmt::format("{}", *grant).find(grant->api_key), std::string::npos) << row.name;
  }
}

TEST_F(DictationCalls, GrantsAreReadWithDefaultsOrRefusedWhole) {
  struct Row {
    const char* name;
    const char* answer;
    std::optional<SttSession> expected;  // none: unreadable
  };
  // session_id and max_seconds are required, and one bad field refuses the whole grant. 4294967296
  // is one more than 32 bits can hold. Null is accepted for chunk_seconds but not for stt_config.
  // Unknown keys are ignored, and stt_config is kept as JSON text with sorted keys, so
  // {"model":"m","b":[1]} becomes {"b":[1],"model":"m"}.
  const Row rows[] = {
      {"every field",
       R"({"transport":"batch","session_id":"s","ws_url":"wss://x/y","api_key":"k","max_seconds":90,)"
       R"("upload_url":"/up","max_bytes":1000044,"retried":true,"chunk_seconds":120,)"
       R"("stt_config":{"model":"m","b":[1]},"unknown":1})",
       SttSession{.transport = "batch",
                  .session_id = "s",
                  .ws_url = "wss://x/y",
                  .api_key = "k",
                  .max_seconds = 90,
                  .upload_url = "/up",
                  .max_bytes = 1000044,
                  .retried = true,
                  .chunk_seconds = 120,
                  .stt_config = R"({"b":[1],"model":"m"})"}},
      {"only the required keys", R"({"session_id":"s","max_seconds":30})",
       SttSession{.session_id = "s", .max_seconds = 30}},
      {"chunk_seconds null", R"({"session_id":"s","max_seconds":30,"chunk_seconds":null})",
       SttSession{.session_id = "s", .max_seconds = 30}},
      {"a repeated key keeps its last value", R"({"session_id":"a","session_id":"b","max_seconds":1})",
       SttSession{.session_id = "b", .max_seconds = 1}},
      {"no max_seconds", R"({"session_id":"s"})", std::nullopt},
      {"no session_id", R"({"max_seconds":30})", std::nullopt},
      {"max_seconds beyond 32 bits", R"({"session_id":"s","max_seconds":4294967296})", std::nullopt},
      {"stt_config not an object", R"({"session_id":"s","max_seconds":30,"stt_config":"x"})", std::nullopt},
      {"stt_config null", R"({"session_id":"s","max_seconds":30,"stt_config":null})", std::nullopt},
      {"retried not a bool", R"({"session_id":"s","max_seconds":30,"retried":1})", std::nullopt},
      {"not an object", R"(["s",30])", std::nullopt},
  };
  for (const auto& row : rows) {
    // Each row is valid JSON, so a refusal comes from the grant reader and not from the parser.
    auto grant = read_stt_session(json::parse(row.answer).value());
    if (!row.expected) {
      EXPECT_FALSE(grant.has_value()) << row.name;
      continue;
    }
    ASSERT_TRUE(grant.has_value()) << row.name << ": " << grant.error().detail;
    EXPECT_EQ(fmt::format("{}", *grant), fmt::format("{}", *row.expected)) << row.name;
    // The log form leaves the key out, so comparing the formatted grants alone would miss a wrong
    // key.
    EXPECT_EQ(grant->api_key, row.expected->api_key) << row.name;
    EXPECT_EQ(grant->stt_config, row.expected->stt_config) << row.name;
  }

  // Over the wire an answer that is no grant is the network error.
  auto api = registered_api();
  // max_seconds is missing, so this is a success status with an unusable body.
  web_.push("POST", "/api/stt/session", {.body = R"({"session_id":"s"})"});
  auto grant = run(api->stt_session({.session_id = "s1"}));
  ASSERT_FALSE(grant.has_value());
  EXPECT_TRUE(grant.error().is_network());
}

TEST_F(DictationCalls, PolishBodiesLeaveAbsentFieldsOutAndCapTheAudio) {
  struct Row {
    const char* name;
    PolishReq req;
    const char* body;
  };
  // The audio length is capped at 600,000 ms: 700,000 is sent as 600,000, while 600,000 and 1,200
  // go unchanged. Unlike in the session request, optional fields that are not set are left out
  // instead of sent as null. stt_partial is always present, even when false.
  const Row rows[] = {
      {"dictation, polishing on",
       {.session_id = "s", .raw_text = "สวัสดีครับ", .app_bundle_id = "com.apple.TextEdit", .audio_ms = 1200},
       R"({"app_bundle_id":"com.apple.TextEdit","audio_ms":1200,"raw_text":"สวัสดีครับ","session_id":"s",)"
       R"("stt_partial":false})"},
      {"dictation, polishing off, with context",
       {.session_id = "s",
        .raw_text = "a",
        .app_bundle_id = "b",
        .audio_ms = 700'000,
        .stt_partial = true,
        .context_before = "ก่อน",
        .polish_level = "none"},
       R"({"app_bundle_id":"b","audio_ms":600000,"context_before":"ก่อน","polish_level":"none","raw_text":"a",)"
       R"("session_id":"s","stt_partial":true})"},
      {"voice edit command",
       {.session_id = "s",
        .raw_text = "make it formal",
        .app_bundle_id = "b",
        .audio_ms = 600'000,
        .mode = "command",
        .selected_text = "hi there"},
       R"({"app_bundle_id":"b","audio_ms":600000,"mode":"command","raw_text":"make it formal",)"
       R"("selected_text":"hi there","session_id":"s","stt_partial":false})"},
  };
  auto api = registered_api();
  for (const auto& row : rows) {
    auto resp = run(api->polish(row.req));
    ASSERT_TRUE(resp.has_value()) << row.name << ": " << resp.error().to_string();
    EXPECT_EQ(web_.requests("/api/polish").back().body, row.body) << row.name;
    EXPECT_EQ(resp->text, row.req.raw_text) << row.name;
  }
}

TEST_F(DictationCalls, PolishAnswersAreReadOrAreTheNetworkError) {
  struct Row {
    const char* name;
    WebReply reply;
    std::optional<PolishResp> expected;  // none: the network error
  };
  // Only a string `text` is essential in these rows. A null mode reads like an absent one, and the
  // unknown key "cost" is ignored. The HTML answer arrives as null, has no text, and so ends as
  // the network error.
  const Row rows[] = {
      {"plain", {.body = R"({"text":"x","polished":false})"}, PolishResp{.text = "x"}},
      {"every key, nulls and extras",
       {.body = R"({"text":"y","mode":"command","polished":true,"fallback_reason":null,"cost":3})"},
       PolishResp{.text = "y", .mode = "command", .polished = true}},
      {"a fallback reason",
       {.body = R"({"text":"z","mode":null,"polished":false,"fallback_reason":"quota"})"},
       PolishResp{.text = "z", .fallback_reason = "quota"}},
      {"no text", {.body = R"({"polished":true})"}, std::nullopt},
      {"text not a string", {.body = R"({"text":5,"polished":true})"}, std::nullopt},
      {"not JSON", {.body = "<html>", .content_type = "text/html"}, std::nullopt},
  };
  auto api = registered_api();
  for (const auto& row : rows) {
    web_.push("POST", "/api/polish", row.reply);
    expect_answer(row.name, run(api->polish({.session_id = "s", .raw_text = "r", .app_bundle_id = "b"})), row.expected);
  }

  // A refusal comes back with its status and code.
  web_.push("POST", "/api/polish", {.status = 402, .body = R"({"error":"quota_exceeded"})"});
  auto refused = run(api->polish({.session_id = "s", .raw_text = "r", .app_bundle_id = "b"}));
  ASSERT_FALSE(refused.has_value());
  // Compares status and code together, so a 402 with another code would not pass.
  EXPECT_TRUE(refused.error().is(402, "quota_exceeded"));
}

TEST_F(DictationCalls, SettleSendsTheCappedLengthAndTakesAny2xxAsSuccess) {
  auto api = registered_api();
  // An empty body is not JSON. Settling looks only at the status, so this is still a success.
  web_.push("POST", "/api/stt/settle", {.body = ""});
  ASSERT_TRUE(run(api->settle("s1", 700'000, "no_speech")).has_value());
  web_.push("POST", "/api/stt/settle", {.status = 204, .body = ""});
  ASSERT_TRUE(run(api->settle("s2", 0, "cancel")).has_value());
  web_.push("POST", "/api/stt/settle", {.status = 404, .body = R"({"error":"unknown_session"})"});
  auto unknown = run(api->settle("s3", 1500, "abandoned"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().is(404, "unknown_session"));

  // In sending order, the refused call included. 700,000 is capped to 600,000, while 0 and 1,500
  // are sent as they are.
  EXPECT_EQ(bodies("/api/stt/settle"),
            (std::vector<std::string>{R"({"audio_ms":600000,"reason":"no_speech","session_id":"s1"})",
                                      R"({"audio_ms":0,"reason":"cancel","session_id":"s2"})",
                                      R"({"audio_ms":1500,"reason":"abandoned","session_id":"s3"})"}));
}

TEST_F(DictationCalls, UploadsPostTheWavUnchangedWithTheQueryInOrder) {
  struct Row {
    const char* name;
    std::string session_id;
    std::vector<QueryPair> extra;
    std::optional<std::string> retry_of;
    std::optional<std::string> operation_id;
    const char* query;
  };
  // The query order is fixed: session_id, operation_id, retry_of, then the extra pairs in the
  // order given, whatever the order of the arguments. Names and values are both percent-encoded
  // byte by byte, so "é" becomes %C3%A9 and the space %20, while ~ _ . and - stay as they are.
  const Row rows[] = {
      {"whole recording, first attempt", "s1", {}, std::nullopt, std::nullopt, "?session_id=s1"},
      {"chunk of a queued retry",
       "s2",
       {{"chunk_of", "c-1"}, {"chunk_index", "0"}, {"chunk_count", "3"}},
       "r-1",
       "op-1",
       "?session_id=s2&operation_id=op-1&retry_of=r-1&chunk_of=c-1&chunk_index=0&chunk_count=3"},
      {"reserved characters",
       "a b/é&=?",
       {{"k y", "v~_.-"}},
       std::nullopt,
       std::nullopt,
       "?session_id=a%20b%2F%C3%A9%26%3D%3F&k%20y=v~_.-"},
  };
  auto api = registered_api();
  const auto wav = small_wav();
  // 44 header bytes plus 4 sample bytes. This catches a slip in the table before the uploads use
  // it.
  ASSERT_EQ(wav.size(), 48u);
  for (const auto& row : rows) {
    auto resp =
        run(api->upload_batch("/api/stt/upload/u", row.session_id, row.extra, wav, row.retry_of, row.operation_id));
    ASSERT_TRUE(resp.has_value()) << row.name << ": " << resp.error().to_string();
    const auto sent = web_.requests("/api/stt/upload/u").back();
    EXPECT_EQ(sent.method, "POST") << row.name;
    EXPECT_EQ(sent.target, std::string("/api/stt/upload/u") + row.query) << row.name;
    EXPECT_EQ(sent.content_type, "audio/wav") << row.name;
    // A full comparison of the bytes, so a body cut at its first zero byte would fail here.
    EXPECT_EQ(sent.body, as_text(wav)) << row.name;
  }
}

TEST_F(DictationCalls, BatchAnswersAreReadOrAreTheNetworkError) {
  struct Row {
    const char* name;
    const char* body;
    std::optional<BatchResp> expected;  // none: the network error
  };
  // raw_text and audio_ms come with each readable answer, and a negative length is refused. A null
  // session_id is treated like a missing one.
  const Row rows[] = {
      {"every key", R"({"raw_text":"สวัสดี","audio_ms":1500,"session_id":"s9"})",
       BatchResp{.raw_text = "สวัสดี", .audio_ms = 1500, .session_id = "s9"}},
      {"session_id null", R"({"raw_text":"a","audio_ms":1,"session_id":null})",
       BatchResp{.raw_text = "a", .audio_ms = 1}},
      {"session_id absent", R"({"raw_text":"a","audio_ms":1})", BatchResp{.raw_text = "a", .audio_ms = 1}},
      {"no audio_ms", R"({"raw_text":"a","session_id":"s"})", std::nullopt},
      {"negative audio_ms", R"({"raw_text":"a","audio_ms":-1})", std::nullopt},
  };
  auto api = registered_api();
  for (const auto& row : rows) {
    web_.push("POST", "/up", {.body = row.body});
    expect_answer(row.name, run(api->upload_batch("/up", "s", {}, small_wav(), std::nullopt, std::nullopt)),
                  row.expected);
  }
  // An HTTP refusal keeps its own status and code and is not turned into the network error.
  web_.push("POST", "/up", {.status = 413, .body = R"({"error":"too_large"})"});
  auto refused = run(api->upload_batch("/up", "s", {}, small_wav(), std::nullopt, std::nullopt));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is(413, "too_large"));
}

TEST_F(DictationCalls, AnUploadRejectedWith401IsResentWithTheSameBytesAfterRegisteringAgain) {
  auto api = registered_api();
  // Revoked after the client has its token, so the first upload goes out with a token the service
  // no longer accepts.
  web_.revoke_all();
  const auto wav = small_wav();
  auto resp = run(api->upload_batch("/api/stt/upload/s1", "s1", {}, wav, std::nullopt, "op"));
  ASSERT_TRUE(resp.has_value()) << resp.error().to_string();
  EXPECT_EQ(resp->session_id, "s1");

  const auto sent = web_.requests("/api/stt/upload/s1");
  // Exactly two sends: the rejected one with the old token and the resend with the new one.
  ASSERT_EQ(sent.size(), 2u);
  const auto tokens = web_.issued_tokens();
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(sent[0].bearer(), tokens[0]);
  EXPECT_EQ(sent[1].bearer(), tokens[1]);
  for (const auto& request : sent) {
    // The resend repeats the whole request, query included, so the service sees the same operation
    // ID both times.
    EXPECT_EQ(request.target, "/api/stt/upload/s1?session_id=s1&operation_id=op");
    EXPECT_EQ(request.body, as_text(wav));
    EXPECT_EQ(request.content_type, "audio/wav");
  }
  EXPECT_EQ(logs_.count("401 on /api/stt/upload/s1?session_id=s1&operation_id=op: re-registering device"), 1u);
}

TEST_F(DictationCalls, AnUploadAddressThatCouldLeaveTheServiceIsRefusedBeforeAnyRequest) {
  const std::string port = std::to_string(web_.port());
  const std::vector<std::string> hostile{
      "//evil.example/x",
      "https://other/x",
      "https://127.0.0.1:" + port + "/x",
      "http:/x",
      "//user@127.0.0.1:" + port + "/x",
      "@evil.example/x",
      ":1/x",
      "/\\evil.example/x",
      "\\\\evil.example\\x",
      "/x\\..\\..",
      "/up load",
      "/up\r\nHost: evil.example",
      std::string("/up\0x", 5),
      "/up\t",
      "up",
      "",
  };
  // This client is not registered, so an empty request list shows that the address is refused
  // before the registration as well.
  auto api = make_api();
  for (const auto& url : hostile) {
    auto resp = run(api->upload_batch(url, "s", {}, small_wav(), std::nullopt, std::nullopt));
    ASSERT_FALSE(resp.has_value()) << url;
    EXPECT_TRUE(resp.error().is_network()) << url;
  }
  EXPECT_TRUE(web_.requests().empty());

  // A path that only looks odd stays on the service.
  auto odd = run(api->upload_batch("/@evil.example/x", "s", {}, small_wav(), std::nullopt, std::nullopt));
  EXPECT_FALSE(odd.has_value());
  EXPECT_EQ(web_.requests("/@evil.example/x").size(), 1u);
}

// Same fixture under a separate suite name, for the pet calls.
class PetRequest : public api::testing::WebApiTest {};

// A garden with all the parts these tests need to be readable. server_day is a string here, while
// the unreadable answer further down has it as a number.
const std::string SNAPSHOT =
    R"({"pet":{"id":"p","name":"มิ้น","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"",)"
    R"("pixels":[],"face":[2,4]},"level":2},"progress":{"usage_ms":1,"usage_count":1,"level":2,)"
    R"("level_progress_percent":5,"discoveries":[]},"social":{"available":true,"enabled":false,"verified":false,)"
    R"("friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},"server_day":"3"})";

TEST_F(PetRequest, UsesTheHeldTokenOnlyAndPassesAnswersThrough) {
  auto api = make_api();
  // No token yet: nothing is sent and the device is not registered for it.
  auto untokened = run(api->pet_request("GET", std::nullopt));
  ASSERT_FALSE(untokened.has_value());
  // This 401 is made by the client itself, as the empty request list shows.
  EXPECT_TRUE(untokened.error().is(401, "unauthorized"));
  EXPECT_TRUE(web_.requests().empty());

  // Registers the device without touching /api/pet, so the pet requests counted later are only
  // those made by pet_request.
  ASSERT_TRUE(run(api->registered_snapshot(false)).has_value());
  const auto token = web_.issued_tokens().at(0);
  web_.push("GET", "/api/pet", {.body = SNAPSHOT});
  auto snapshot = run(api->pet_request("GET", std::nullopt));
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().to_string();
  EXPECT_EQ(snapshot->server_day, "3");
  EXPECT_EQ(snapshot->pet.name, "มิ้น");

  web_.push("POST", "/api/pet", {.body = SNAPSHOT});
  auto action = json::parse(R"({"action":"feed","payload":{"food":"fish"}})").value();
  ASSERT_TRUE(run(api->pet_request("POST", action)).has_value());

  // A success that is no garden is the service's failure.
  web_.push("GET", "/api/pet", {.body = R"({"pet":{"name":"มิ้น"},"server_day":3})"});
  auto unreadable = run(api->pet_request("GET", std::nullopt));
  ASSERT_FALSE(unreadable.has_value());
  // The status was 200, but the client reports 502. The dictation calls turn an unreadable success
  // into the network error instead.
  EXPECT_TRUE(unreadable.error().is(502, "pet_unavailable"));

  // The service's refusal comes back as is: no registration, no resend.
  web_.push("GET", "/api/pet", {.status = 401, .body = R"({"error":"unauthorized"})"});
  auto refused = run(api->pet_request("GET", std::nullopt));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is(401, "unauthorized"));

  const auto sent = web_.requests("/api/pet");
  // The four are the snapshot, the feed action, the unreadable answer and the refused one. The
  // call without a token is not among them, and a resend after the 401 would have made five.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[1].method, "POST");
  EXPECT_EQ(sent[1].body, R"({"action":"feed","payload":{"food":"fish"}})");
  EXPECT_EQ(sent[1].content_type, "application/json");
  for (const auto& request : sent) EXPECT_EQ(request.bearer(), token);
  // Still the one registration made by the test; the 401 did not cause another.
  EXPECT_EQ(web_.registrations(), 1u);

  // Signed out: nothing is sent.
  ASSERT_TRUE(api->sign_out().has_value());
  auto signed_out = run(api->pet_request("GET", std::nullopt));
  ASSERT_FALSE(signed_out.has_value());
  // Signed out gives "logged_out", while a device that merely has no token yet gives
  // "unauthorized".
  EXPECT_TRUE(signed_out.error().is(401, "logged_out"));
  EXPECT_EQ(web_.requests("/api/pet").size(), 4u);
}

TEST_F(PetRequest, AnAnswerForAnAccountThatIsNoLongerCurrentIsDropped) {
  auto api = registered_api();
  std::optional<ApiResult<pet::PetSnapshot>> answer;

  // Another account is adopted while the request is out: 409 although the service said 200.
  web_.push("GET", "/api/pet", {.body = R"({"pet":{}})", .delay = 300ms});
  std::thread caller([&] { answer = run(api->pet_request("GET", std::nullopt)); });
  // The account may change only after the service has the request. The 300 ms delay then keeps the
  // answer back until the adoption is done.
  ASSERT_TRUE(web_.wait_for_requests("/api/pet", 1));
  const auto generation = api->auth_snapshot(true).value();
  ASSERT_TRUE(
      api->adopt(json::parse(R"({"device_token":"tok_other","me":)" + ME_JSON + "}").value(), generation).has_value());
  caller.join();
  ASSERT_FALSE(answer->has_value());
  // The body is not a complete garden either, yet the result is 409 and not 502: the account is
  // checked before the answer is read.
  EXPECT_TRUE(answer->error().is(409, "pet_account_changed"));

  // The device signs out while the request is out: signed out wins.
  web_.push("GET", "/api/pet", {.body = R"({"pet":{}})", .delay = 300ms});
  std::thread caller2([&] { answer = run(api->pet_request("GET", std::nullopt)); });
  // Counts both requests of this test, so 2 means that the second one has arrived.
  ASSERT_TRUE(web_.wait_for_requests("/api/pet", 2));
  ASSERT_TRUE(api->sign_out().has_value());
  // `answer` is written by the caller thread, so it is read only after this join.
  caller2.join();
  ASSERT_FALSE(answer->has_value());
  EXPECT_TRUE(answer->error().is(401, "logged_out"));
}

}  // namespace
}  // namespace api
