// The garden commands through the real dispatch against the stand-in web service over
// real TLS on loopback: what the main window is answered, what went out, and which levels
// the pet was told.
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/web_api_fixture.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/pet/garden_commands.hpp"
#include "json/parse.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::standins::WebReply;
using Answer = std::pair<bool, std::string>;

// The level goes in twice, under pet and under progress. The tests use one call of this as the
// service's reply and another as the expected answer, so a success has to reach the window as the
// same text, key order included.
std::string snapshot(unsigned level) {
  return R"({"pet":{"id":"p","name":"มิ้น","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"",)"
         R"("pixels":[],"face":[2,4]},"level":)" +
         std::to_string(level) +
         R"(},"progress":{"usage_ms":1,"usage_count":1,"level":)" + std::to_string(level) +
         R"(,"level_progress_percent":5,"discoveries":[]},"social":{"available":true,"enabled":false,)"
         R"("verified":false,"code":null,"friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},)"
         R"("server_day":"2026-12-16"})";
}

class GardenCommands : public api::testing::WebApiTest {
 protected:
  void SetUp() override {
    api_ = registered_api();
    // Filled here and not at construction because the client exists only from the line above. The
    // api callback looks api_ up when a command asks for it.
    deps_.emplace(commands::pet::GardenDeps{
        .rt = rt_,
        .api = [this]() -> api::Api& { return *api_; },
        .tell_level =
            [this](std::uint32_t level) {
              // A level may be reported from a thread other than the test's, so writing and
              // reading the list both take the lock.
              std::lock_guard lock(mutex_);
              levels_.push_back(level);
            },
    });
    commands::pet::install_handlers(dispatcher_, *deps_);
  }

  // Turns the callback answer into a return value by blocking on a promise. The callback holds
  // that local promise by reference, and the wait keeps it alive until the answer arrives. There
  // is no timeout, so a command that failed to answer would hang the test.
  Answer invoke(const std::string& name, const std::string& args = "{}") {
    std::promise<Answer> answered;
    dispatcher_.handle({"main", name, args, [&](bool ok, const std::string& json) { answered.set_value({ok, json}); }});
    return answered.get_future().get();
  }
  std::vector<std::uint32_t> levels() {
    std::lock_guard lock(mutex_);
    return levels_;
  }

  std::unique_ptr<api::Api> api_;
  std::optional<commands::pet::GardenDeps> deps_;
  // Work handed to the dispatcher runs at once on the calling thread, with no queue in between.
  bridge::Dispatcher dispatcher_{[](std::function<void()> work) { work(); }};
  std::mutex mutex_;
  std::vector<std::uint32_t> levels_;
};

TEST_F(GardenCommands, EachSuccessAnswersTheSnapshotAndTellsThePetItsLevel) {
  web_.push("GET", "/api/pet", {.body = snapshot(3)});
  web_.push("POST", "/api/pet", {.body = snapshot(3)});
  EXPECT_EQ(invoke("get_pet_companion"), Answer(true, snapshot(3)));
  EXPECT_EQ(invoke("pet_companion_action", R"({"action":"rotate_code","payload":{}})"), Answer(true, snapshot(3)));
  // Both the read and the action report their level, even though it did not change between them.
  EXPECT_EQ(levels(), (std::vector<std::uint32_t>{3, 3}));

  const auto sent = web_.requests("/api/pet");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].method, "POST");
  // The action and its payload are passed on to the service as they were given.
  EXPECT_EQ(sent[1].body, R"({"action":"rotate_code","payload":{}})");
}

TEST_F(GardenCommands, ARefusedActionCostsNoRequest) {
  // The rows cover an action in the wrong case, an empty one, one that is not accepted, and a
  // known action whose payload is null, an array or a string instead of an object.
  for (const char* args : {R"({"action":"Wave","payload":{}})", R"({"action":"","payload":{}})",
                           R"({"action":"visit","payload":{}})", R"({"action":"wave","payload":null})",
                           R"({"action":"wave","payload":[]})", R"({"action":"wave","payload":"x"})"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(invoke("pet_companion_action", args), Answer(false, R"("pet_invalid")"));
  }
  EXPECT_TRUE(web_.requests("/api/pet").empty());
  EXPECT_TRUE(levels().empty());
}

TEST_F(GardenCommands, EveryServiceFailureBecomesItsCode) {
  struct Row {
    const char* name;
    WebReply reply;
    const char* code;
  };
  // A recognised code in the body decides first, so 401 with pet_invalid gives pet_invalid, while
  // 401 with an empty object falls back to unauthorized. The unrecognised slow_down leaves the
  // choice to status 429, giving pet_limit. A 200 whose body lacks social still counts as a
  // failure.
  const Row rows[] = {
      {"verification", {.status = 403, .body = R"({"error":"pet_verification_required"})"}, "pet_verification_required"},
      {"the code wins over the status", {.status = 401, .body = R"({"error":"pet_invalid"})"}, "pet_invalid"},
      {"too many requests", {.status = 429, .body = R"({"error":"slow_down"})"}, "pet_limit"},
      {"a server failure that is not JSON", {.status = 500, .body = "<html>", .content_type = "text/html"},
       "pet_unavailable"},
      {"401 without a code", {.status = 401, .body = "{}"}, "unauthorized"},
      {"suspended", {.status = 403, .body = R"({"error":"suspended"})"}, "suspended"},
      {"garden off", {.status = 403, .body = R"({"error":"pet_disabled"})"}, "pet_disabled"},
      {"a success without social", {.body = R"({"pet":{},"server_day":"d"})"}, "pet_unavailable"},
      {"a dropped answer", {.drop = true}, "pet_network"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    web_.push("GET", "/api/pet", row.reply);
    // The rejection is JSON text, so the expected code is wrapped in quotes.
    EXPECT_EQ(invoke("get_pet_companion"), Answer(false, std::string("\"") + row.code + "\""));
  }
  EXPECT_TRUE(levels().empty()) << "a failure tells the pet nothing";
}

TEST_F(GardenCommands, ASignInThatChangesUnderwayWinsOverTheAnswer) {
  // The gate holds this reply back until open_gate, which leaves time to switch accounts while the
  // request is underway.
  web_.push("GET", "/api/pet", {.body = snapshot(5), .gated = true});
  std::promise<Answer> answered;
  // Dispatched directly, because the invoke helper would block on the answer before the test could
  // open the gate.
  dispatcher_.handle(
      {"main", "get_pet_companion", "{}", [&](bool ok, const std::string& json) { answered.set_value({ok, json}); }});
  // Without this wait the account could change before the request left, and the command would
  // simply run under the new sign-in.
  ASSERT_TRUE(web_.wait_for_requests("/api/pet", 1));
  // adopt is given the generation of the current sign-in, so it has to be read just before the
  // switch.
  const auto generation = api_->auth_snapshot(true).value();
  const std::string me = R"({"now":"2026-12-16T04:00:00Z","email":"a@b.c","dictionary":[],"min_version":"3.0.0",)"
                         R"("email_verified":true})";
  ASSERT_TRUE(api_->adopt(json::parse(R"({"device_token":"tok_other","me":)" + me + "}").value(), generation));
  web_.open_gate();
  // The held reply was a valid level 5 snapshot, yet it belongs to the earlier account, so neither
  // the window nor the pet gets it.
  EXPECT_EQ(answered.get_future().get(), Answer(false, R"("pet_account_changed")"));
  EXPECT_TRUE(levels().empty());

  ASSERT_TRUE(api_->sign_out().has_value());
  EXPECT_EQ(invoke("get_pet_companion"), Answer(false, R"("logged_out")"));
  // The one request is the gated one from before the switch.
  EXPECT_EQ(web_.requests("/api/pet").size(), 1u) << "signed out, nothing is sent";
}

}  // namespace
