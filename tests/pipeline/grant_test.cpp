// The speech-session grant against the stand-in web service over real TLS: the requests
// it sends, what it answers, and the book of unsettled sessions it leaves behind.
#include "pipeline/grant.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../api/web_api_fixture.hpp"
#include "../queue/queue_fixture.hpp"
#include "api/unsettled.hpp"
#include "pipeline/texts.hpp"

namespace pipeline {
namespace {

using nlohmann::json;
using test_support::standins::WebReply;

// Has no "retried" member, so with this grant the client itself has to close the session it
// retried.
const std::string GRANT =
    R"({"session_id":"granted","transport":"stream","ws_url":"wss://127.0.0.1:9/ws","api_key":"k","max_seconds":300})";
const std::string BATCH_GRANT =
    R"({"session_id":"granted","transport":"batch","max_seconds":300,"upload_url":"/api/stt/upload/x"})";

WebReply refusal(unsigned status, const std::string& code) {
  return {.status = status, .body = json{{"error", code}}.dump()};
}

// A test scripts replies, opens a session and then looks at three things: the session requests
// sent, the settle requests sent and the rows left on the book.
class Grant : public api::testing::WebApiTest {
 protected:
  // Covers everything received since the test began, oldest first. Tests that loop over cases
  // therefore note the size beforehand and look only at what was added.
  std::vector<json> session_requests() const {
    std::vector<json> out;
    for (const auto& body : bodies("/api/stt/session")) out.push_back(json::parse(body));
    return out;
  }
  std::vector<json> settles() const {
    std::vector<json> out;
    for (const auto& body : bodies("/api/stt/settle")) out.push_back(json::parse(body));
    return out;
  }
  // Keeps the order of the book's rows, and the tests compare it as a list, so the order is part
  // of what they check.
  std::vector<std::string> book_ids() {
    std::vector<std::string> out;
    for (const auto& row : book_.all()) out.push_back(row.session_id);
    return out;
  }
  // Every call carries the same operation id, "op-1"; only the retried session and the plan state
  // vary.
  std::expected<api::SttSession, Failure> open(std::optional<std::string> retry_of = std::nullopt,
                                               PlanState plan = PlanState::None) {
    std::optional<std::string> op = "op-1";
    return run(open_stt_session(*api_, queue_.q, std::move(retry_of), std::move(op), plan));
  }

  // The queue matters to a grant because a session that a queued item means to retry must survive
  // the clean-up of leftovers.
  queue_test::QueueFixture queue_;
  std::unique_ptr<api::Api> api_ = registered_api();
};

// The expected result of a refusal that may be tried again: the general message, the audio kept,
// and the session that the next attempt should name.
Failure keeps_audio(std::string retry_of) {
  Failure f;
  f.message = std::string(texts::STT_FAILED);
  f.retry_of = std::move(retry_of);
  f.keep_audio = true;
  return f;
}

TEST_F(Grant, AGrantLeavesItsSessionOnTheBookAndAsksForChunksOnlyWithAPlan) {
  std::vector<std::string> granted;
  for (auto plan : {PlanState::None, PlanState::WithoutManifest}) {
    auto grant = open(std::nullopt, plan);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->max_seconds, 300U);
    granted.push_back(grant->session_id);
  }
  auto sent = session_requests();
  ASSERT_EQ(sent.size(), 2U);
  // Without a plan the key is left out altogether, not sent as false.
  EXPECT_FALSE(sent[0].contains("accepts_chunks"));
  EXPECT_EQ(sent[1]["accepts_chunks"], true);
  for (const auto& body : sent) {
    EXPECT_EQ(body["session_id"].get<std::string>().size(), 36U);
    // With nothing to retry the key is still sent, as an explicit null.
    EXPECT_EQ(body["retry_of"], nullptr);
    EXPECT_EQ(body["operation_id"], "op-1");
  }
  // The stand-in names its own session ids; the book follows the service's.
  EXPECT_NE(granted[0], sent[0]["session_id"]);
  EXPECT_EQ(book_ids(), granted);
  EXPECT_TRUE(settles().empty());
}

TEST_F(Grant, RefusalsEndAsTheirFailureAndKeepTheBookExact) {
  struct Case {
    std::string name;
    std::vector<WebReply> replies;
    std::optional<std::string> given_retry_of;
    // The failure; retry_of "<last>" stands for the last attempt's id.
    Failure failure;
    // Its length is also the expected number of attempts.
    std::vector<bool> attempt_kept;  // per attempt: its row is still on the book
  };
  // A terminal failure names no attempt of its own: retry_of stays at its default unless the
  // caller gave a session, as in terminal_named.
  Failure terminal;
  terminal.message = std::string(texts::OPERATION_STOPPED);
  terminal.operation_limit = true;
  terminal.keep_audio = true;
  Failure terminal_named = terminal;
  terminal_named.retry_of = "prev";
  // In general a 4xx takes the attempt off the book, while a 5xx or an unreadable answer keeps it,
  // since the service may have opened the session. The code can overrule the status:
  // operation_expired with 500 still removes the row. After two clashes the first attempt stays on
  // the book and the second goes.
  const std::vector<Case> cases{
      {"404 removes the attempt", {refusal(404, "not_found")}, std::nullopt, keeps_audio("<last>"), {false}},
      {"400 names the given session", {refusal(400, "bad_request")}, "prev", keeps_audio("prev"), {false}},
      {"503 keeps the attempt", {refusal(503, "unavailable")}, std::nullopt, keeps_audio("<last>"), {true}},
      {"an answer without max_seconds is a transport failure",
       {{.body = R"({"session_id":"x"})"}}, std::nullopt, keeps_audio("<last>"), {true}},
      {"operation_expired under 500 is terminal", {refusal(500, "operation_expired")}, std::nullopt, terminal, {false}},
      {"operation_limit names the given session", {refusal(403, "operation_limit")}, "prev", terminal_named, {false}},
      // The client registers the device again after a 401 and resends the same attempt once.
      {"a 401 of the service is any 4xx", {refusal(401, "unauthorized"), refusal(401, "unauthorized")}, std::nullopt,
       keeps_audio("<last>"), {false}},
      {"a second clash gives up", {refusal(409, "session_exists"), refusal(409, "session_exists")}, std::nullopt,
       keeps_audio("<last>"), {true, false}},
      {"another 409 is any 4xx", {refusal(409, "conflict")}, std::nullopt, keeps_audio("<last>"), {false}},
      {"a second 429 gives up",
       {refusal(429, "too_many_open_sessions"), refusal(429, "too_many_open_sessions")}, std::nullopt,
       keeps_audio("<last>"), {false, false}},
  };
  for (const auto& c : cases) {
    // Some cases leave rows behind, and the exact comparison at the end of the loop would count
    // them against the next case.
    for (const auto& id : book_ids()) book_.remove(id);
    const auto before = session_requests().size();
    for (const auto& reply : c.replies) web_.push("POST", "/api/stt/session", reply);
    auto result = open(c.given_retry_of);
    auto all = session_requests();
    // One entry per attempt (a resend after a 401 repeats its attempt's id).
    std::vector<json> sent;
    // For the 401 case two requests arrive with one session id and collapse into a single entry,
    // which matches its one-element attempt_kept. Two clashes carry different ids and stay two
    // entries.
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it) {
      if (sent.empty() || sent.back()["session_id"] != (*it)["session_id"]) sent.push_back(*it);
    }
    // Must stop the test on a mismatch, because the sizes are relied on below when attempt_kept is
    // indexed by attempt and the last request is read.
    ASSERT_EQ(sent.size(), c.attempt_kept.size()) << c.name;
    ASSERT_FALSE(result) << c.name;
    Failure expected = c.failure;
    // The client makes up the attempt's id, so it can be filled in only after the request has been
    // seen.
    if (expected.retry_of == "<last>") expected.retry_of = sent.back()["session_id"].get<std::string>();
    EXPECT_EQ(result.error(), expected) << c.name;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (c.attempt_kept[i]) kept.push_back(sent[i]["session_id"]);
    }
    EXPECT_EQ(book_ids(), kept) << c.name;
  }
}

TEST_F(Grant, ASignedOutDeviceGetsTheSignedOutMessageAndKeepsNothing) {
  (void)api_->sign_out();
  auto result = open("prev");
  ASSERT_FALSE(result);
  // Only the message is set, so every other member has to equal its default: the failure does not
  // hand back the "prev" it was given. No request goes out and no row is written either.
  Failure signed_out;
  signed_out.message = std::string(texts::SIGNED_OUT);
  EXPECT_EQ(result.error(), signed_out);
  EXPECT_TRUE(book_ids().empty());
  EXPECT_TRUE(session_requests().empty());
}

// The second attempt needs a new id, since the first is taken, and names the first in retry_of.
// After the grant the book holds only "granted", the id from the reply, and neither of the ids the
// client sent.
TEST_F(Grant, AClashRetriesOnceNamingTheClashingSession) {
  web_.push("POST", "/api/stt/session", refusal(409, "session_exists"));
  web_.push("POST", "/api/stt/session", {.body = GRANT});
  auto grant = open();
  ASSERT_TRUE(grant);
  auto sent = session_requests();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_NE(sent[1]["session_id"], sent[0]["session_id"]);
  EXPECT_EQ(sent[1]["retry_of"], sent[0]["session_id"]);
  // The clashing session was never granted to us, so the grant settles it as abandoned.
  auto settled = settles();
  ASSERT_EQ(settled.size(), 1U);
  EXPECT_EQ(settled[0]["session_id"], sent[0]["session_id"]);
  EXPECT_EQ(settled[0]["reason"], "abandoned");
  EXPECT_EQ(book_ids(), (std::vector<std::string>{"granted"}));
}

TEST_F(Grant, TooManyOpenSessionsSettlesTheLeftoversExceptQueuedRetriesThenAsksOnce) {
  // Two leftovers that differ in one respect: the item queued below names queued-1 as the session
  // it retries, and nothing refers to old-1.
  book_.put("old-1", 1'500);
  book_.put("queued-1", 800);
  queue::Queue::EnqueueArgs args;
  const std::vector<float> samples(160, 0.1F);
  args.samples = samples;
  args.retry_of = "queued-1";
  ASSERT_TRUE(queue_.q.enqueue(args));
  web_.push("POST", "/api/stt/session", refusal(429, "too_many_open_sessions"));
  web_.push("POST", "/api/stt/session", {.body = GRANT});
  auto grant = open();
  ASSERT_TRUE(grant);
  auto sent = session_requests();
  ASSERT_EQ(sent.size(), 2U);
  // Only old-1 is settled, with the 1,500 ms stored in its row. queued-1 keeps its row so that its
  // later retry still has a session to name, and the refused first attempt leaves no row.
  auto settled = settles();
  ASSERT_EQ(settled.size(), 1U);
  EXPECT_EQ(settled[0]["session_id"], "old-1");
  EXPECT_EQ(settled[0]["reason"], "late");
  EXPECT_EQ(settled[0]["audio_ms"], 1'500);
  EXPECT_EQ(book_ids(), (std::vector<std::string>{"queued-1", "granted"}));
}

TEST_F(Grant, AGrantClosesTheSessionItRetriesUnlessTheServiceTookItOver) {
  struct Case {
    std::string name;
    std::string grant;
    PlanState plan;
    std::optional<std::string> settled_reason;  // none: no settle request
    bool old_row_kept;
  };
  const std::string retried =
      R"({"session_id":"granted","transport":"stream","max_seconds":300,"retried":true})";
  // The old session is settled only for a stream grant without "retried" and without a manifest.
  // With "retried" the row goes but no request is sent. A batch grant or a manifest leaves the row
  // in place.
  const std::vector<Case> cases{
      {"not taken over: settled abandoned", GRANT, PlanState::None, "abandoned", false},
      {"taken over: only the row goes", retried, PlanState::None, std::nullopt, false},
      {"batch: left alone", BATCH_GRANT, PlanState::None, std::nullopt, true},
      {"with a manifest: left alone", GRANT, PlanState::WithManifest, std::nullopt, true},
  };
  for (const auto& c : cases) {
    for (const auto& id : book_ids()) book_.remove(id);
    // Put back for every case, because two of the four remove it. The 2,250 is what the settle
    // request must report as audio_ms, which shows that the duration comes from the book.
    book_.put("prev", 2'250);
    const auto before = settles().size();
    web_.push("POST", "/api/stt/session", {.body = c.grant});
    ASSERT_TRUE(open("prev", c.plan)) << c.name;
    auto settled = settles();
    if (c.settled_reason) {
      ASSERT_EQ(settled.size(), before + 1) << c.name;
      EXPECT_EQ(settled.back()["session_id"], "prev") << c.name;
      EXPECT_EQ(settled.back()["reason"], *c.settled_reason) << c.name;
      EXPECT_EQ(settled.back()["audio_ms"], 2'250) << c.name;
    } else {
      EXPECT_EQ(settled.size(), before) << c.name;
    }
    EXPECT_EQ(book_.get("prev").has_value(), c.old_row_kept) << c.name;
  }
}

TEST_F(Grant, ATransportFailureKeepsTheAttemptAndTheAudio) {
  auto offline = make_api("https://127.0.0.1:1");
  std::optional<std::string> op = "op-1";
  auto result = run(open_stt_session(*offline, queue_.q, std::nullopt, op, PlanState::None));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, texts::STT_FAILED);
  EXPECT_TRUE(result.error().keep_audio);
  ASSERT_EQ(book_ids().size(), 1U);
  // The row on the book and the failure's retry_of are the same id, so a later attempt can name
  // the session whose fate is unknown.
  EXPECT_EQ(result.error().retry_of, book_ids()[0]);
  EXPECT_TRUE(logs_.contains("stt/session failed: network"));
}

// A 404 counts as settled, since the service has no such session to close. A 500 keeps the row so
// that the session can be settled later.
TEST_F(Grant, SettleRemovesTheRowUnlessTheServiceFails) {
  struct Case {
    std::string name;
    std::optional<WebReply> reply;
    bool kept;
  };
  const std::vector<Case> cases{
      {"success", std::nullopt, false},
      {"unknown to the service", refusal(404, "not_found"), false},
      {"service error", refusal(500, "internal"), true},
  };
  for (const auto& c : cases) {
    // Written again for each case, because the two cases before the last remove it.
    book_.put("s-1", 40);
    if (c.reply) web_.push("POST", "/api/stt/settle", *c.reply);
    run(settle_session(*api_, "s-1", "cancel", 40));
    EXPECT_EQ(book_.get("s-1").has_value(), c.kept) << c.name;
  }
  EXPECT_TRUE(logs_.contains("settle s-1 failed (500 internal); kept for a late settle"));
}

}  // namespace
}  // namespace pipeline
