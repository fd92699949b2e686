// The launch task against the stand-in web service: it settles the sessions the last run
// left open, except those queued recordings retry, and only after the account refresh.
#include "pipeline/launch.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../api/web_api_fixture.hpp"
#include "../queue/queue_fixture.hpp"
#include "api/unsettled.hpp"

namespace pipeline {
namespace {

using nlohmann::json;
using test_support::standins::WebReply;

// Adds a retry queue to the web-service fixture, so one test can fill both the book of open
// sessions and the queue before it runs the launch task.
class Launch : public api::testing::WebApiTest {
 protected:
  void reconcile(api::Api& api) {
    // The task takes a callable that yields the client rather than the client itself. The lambda
    // holds a reference, so the caller's object has to stay alive until the run ends.
    std::function<api::Api&()> web_service = [&api]() -> api::Api& { return api; };
    run(reconcile_at_launch(web_service, queue_.q));
  }
  std::vector<std::string> settled_ids() const {
    std::vector<std::string> out;
    // Ids come out in the order the requests are listed, and calling this helper also checks the
    // reason in each body. A body without a reason reads as null and fails the comparison.
    for (const auto& body : bodies("/api/stt/settle")) {
      auto v = json::parse(body);
      EXPECT_EQ(v["reason"], "late");
      out.push_back(v["session_id"]);
    }
    return out;
  }
  std::vector<std::string> book_ids() {
    std::vector<std::string> out;
    for (const auto& row : book_.all()) out.push_back(row.session_id);
    return out;
  }
  queue_test::QueueFixture queue_;
};

TEST_F(Launch, SettlesLeftoversExceptQueuedRetriesAndKeepsFailures) {
  auto api = registered_api();
  book_.put("gone", 100);
  book_.put("unknown", 200);
  book_.put("failing", 300);
  book_.put("queued", 400);
  queue::Queue::EnqueueArgs args;
  const std::vector<float> samples(160, 0.1F);
  args.samples = samples;
  // This link to the session exempts "queued" from settling; without it, a fourth settle request
  // would be expected.
  args.retry_of = "queued";
  ASSERT_TRUE(queue_.q.enqueue(args));
  // Replies are matched to book entries in order: "gone" gets the default reply, "unknown" the 404
  // and "failing" the 500. The first two leave the book, since a 404 counts as settled, while the
  // 500 keeps its entry.
  web_.push("POST", "/api/stt/settle", {});
  web_.push("POST", "/api/stt/settle", {.status = 404, .body = R"({"error":"not_found"})"});
  web_.push("POST", "/api/stt/settle", {.status = 500, .body = R"({"error":"internal"})"});
  reconcile(*api);
  EXPECT_EQ(web_.requests("/api/me").size(), 1U);
  EXPECT_EQ(settled_ids(), (std::vector<std::string>{"gone", "unknown", "failing"}));
  EXPECT_EQ(book_ids(), (std::vector<std::string>{"failing", "queued"}));
  EXPECT_TRUE(logs_.contains("late settle failed (500 internal); keeping failing"));
  // The account record the preflight reads is fresh.
  EXPECT_TRUE(api->cached_me());
}

TEST_F(Launch, AFailedAccountRefreshSettlesNothing) {
  book_.put("left-open", 100);
  struct Case {
    std::string name;
    std::string origin;  // empty: the stand-in
    std::string warning;
  };
  const std::vector<Case> cases{
      {"offline", "https://127.0.0.1:1", "launch /api/me failed: network"},
      {"service error", "", "launch /api/me failed: 503 unavailable"},
  };
  // Both cases share one book and one request log. "left-open" must therefore survive the first
  // case to be found in the second, and a settle sent in either would show up.
  for (const auto& c : cases) {
    auto api = c.origin.empty() ? registered_api() : make_api(c.origin);
    if (c.origin.empty()) web_.push("GET", "/api/me", {.status = 503, .body = R"({"error":"unavailable"})"});
    reconcile(*api);
    EXPECT_TRUE(logs_.contains(c.warning)) << c.name;
    EXPECT_TRUE(settled_ids().empty()) << c.name;
    EXPECT_EQ(book_ids(), (std::vector<std::string>{"left-open"})) << c.name;
  }
}

TEST_F(Launch, AnEmptyBookSendsNoSettle) {
  auto api = registered_api();
  reconcile(*api);
  // The account refresh does not depend on the book: it is sent once even when there is nothing to
  // settle.
  EXPECT_EQ(web_.requests("/api/me").size(), 1U);
  EXPECT_TRUE(settled_ids().empty());
}

}  // namespace
}  // namespace pipeline
