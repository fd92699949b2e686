// The web-service client against the stand-in service over real TLS on loopback.
#include "api/api.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/error_codes.hpp"
#include "api/http_client.hpp"
#include "json/parse.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "runtime/async.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::standins::WebOptions;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

const char* ME_JSON = R"({"now":"2026-12-16T04:00:00Z","email":"a@b.th","dictionary":[{"term":"มิ้น"}],)"
                      R"("min_version":"3.0.0","email_verified":true,"plan":"free"})";

class ApiClient : public ::testing::Test {
 protected:
  ApiClient() { web_.set_me(ME_JSON); }

  // Each call builds a new client over the same keychain, private folder and service. Destroying
  // one client and calling this again therefore acts as an app restart: only what was stored
  // carries over.
  std::unique_ptr<Api> make_api(const WebStandin& web) {
    return std::make_unique<Api>(ApiDeps{
        .rt = rt_,
        .keychain = keychain_,
        .identity = identity_,
        .private_dir = [this]() -> std::optional<fs::path> { return dir(); },
        .origin = web.origin(),
        .trust = {test_support::tls::TestPki::get().ca_file()},
        .on_account = [this](bool changed) { events_.push_back(changed); },
        .on_account_moved = [this] { ++moves_; },
    });
  }
  std::unique_ptr<Api> make_api() { return make_api(web_); }

  // Blocks the calling thread until the task is done. Tests that need two calls to overlap run one
  // of them on a second std::thread.
  template <typename T>
  T run(runtime::Task<T> task) {
    return runtime::block_on(rt_, std::move(task));
  }

  // Lies inside the temp home and is not created by the fixture. One test relies on that and puts
  // a plain file at this path.
  fs::path dir() const { return home_.path() / "Library/Application Support/app.mirn.mac"; }
  // Reads the stored keychain item directly, past the client, so a test sees what was really
  // saved. It is nullopt when there is no item.
  std::optional<std::string> item() const {
    return keychain_.peek(std::string(keychain::SERVICE), std::string(keychain::ACCOUNT));
  }
  // Bearer tokens of the requests to one path, in arrival order with repeats kept, so the list
  // shows resends as well as which token each send used.
  std::vector<std::string> bearers(std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& r : web_.requests(path)) out.push_back(r.bearer());
    return out;
  }

  test_support::TempDir home_;
  platform::sim::SimKeychain keychain_;
  // The name has outer spaces and a newline on purpose: registration must send it trimmed, as "Sim
  // Mac".
  platform::sim::SimIdentity identity_{{.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666",
                                        .computer_name = "  Sim Mac\n",
                                        .os_version = "14.4.1"}};
  // The `changed` flags given to on_account, in call order.
  std::vector<bool> events_;
  // Number of on_account_moved calls. The adoption test checks it after each attempt.
  int moves_ = 0;
  logging::CaptureSink logs_;
  WebStandin web_;
  runtime::Runtime rt_;
};

TEST_F(ApiClient, FirstCallRegistersAndTheTokenSurvivesARestart) {
  auto api = make_api();
  auto me = run(api->fetch_me());
  ASSERT_TRUE(me.has_value()) << me.error().to_string();
  EXPECT_EQ(me->email, "a@b.th");
  // The fetched account is also kept in the client, and the cached copy equals the returned one.
  EXPECT_EQ(api->cached_me(), *me);
  EXPECT_EQ(logs_.count("device registered"), 1u);
  EXPECT_EQ(logs_.count("mirn api base: " + web_.origin()), 1u);

  const auto registration = web_.requests("/api/device/register");
  ASSERT_EQ(registration.size(), 1u);
  // The body is compared as text, which pins the key order, the trimmed device name and the hash.
  // The same digest is expected for this UUID in the device tests.
  EXPECT_EQ(
      registration[0].body,
      R"({"app_version":"4.0.0","device_hash":"5eeecddf9881c974d14c8434c9761665ac47aa08382dfc5b239a5c1a07ae6e34",)"
      R"("device_name":"Sim Mac","os_version":"14.4.1"})");
  EXPECT_EQ(registration[0].content_type, "application/json");
  // No token exists yet, so registration goes out without an Authorization header. The /api/me
  // request that follows carries the token it returned.
  EXPECT_EQ(registration[0].authorization, "");
  const auto token = web_.issued_tokens().at(0);
  EXPECT_EQ(bearers("/api/me"), std::vector<std::string>{token});
  EXPECT_EQ(item(), token);
  // One fetch on a new device raises two account events, and neither reports a changed account.
  EXPECT_EQ(events_, (std::vector<bool>{false, false}));

  // The first client is destroyed before the second is built, so the token can only come from
  // storage. The cached account lives in memory and starts empty again.
  api.reset();
  auto restarted = make_api();
  EXPECT_EQ(restarted->cached_me(), std::nullopt);
  ASSERT_TRUE(run(restarted->fetch_me()).has_value());
  EXPECT_EQ(web_.registrations(), 1u);
  // Both clients sent the same token, and the registration count stayed at one.
  EXPECT_EQ(bearers("/api/me"), (std::vector<std::string>{token, token}));
}

// Keychain writes stay refused for the whole test, restart included. The second client can avoid a
// new registration only by reading the token back from the private file.
TEST_F(ApiClient, TokenSurvivesARestartThroughThePrivateCopyWhenTheKeychainRefuses) {
  keychain_.set_refuse_write(true);
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  EXPECT_EQ(logs_.count("credential saved in verified private recovery file"), 1u);
  api.reset();

  auto restarted = make_api();
  ASSERT_TRUE(run(restarted->fetch_me()).has_value());
  EXPECT_EQ(web_.registrations(), 1u);
  const auto token = web_.issued_tokens().at(0);
  EXPECT_EQ(bearers("/api/me"), (std::vector<std::string>{token, token}));
}

TEST_F(ApiClient, A401RegistersAgainOnceAndResends) {
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  // Only the service forgets the token. The client still holds it, so its next request is answered
  // with 401.
  web_.revoke_all();
  logs_.clear();

  auto me = run(api->fetch_me());
  ASSERT_TRUE(me.has_value()) << me.error().to_string();
  EXPECT_EQ(logs_.count("401 on /api/me: re-registering device"), 1u);
  EXPECT_EQ(web_.registrations(), 2u);
  const auto tokens = web_.issued_tokens();
  // Three sends: the first fetch with tokens[0], the rejected one with tokens[0] again, and the
  // resend with tokens[1] after the second registration.
  EXPECT_EQ(bearers("/api/me"), (std::vector<std::string>{tokens[0], tokens[0], tokens[1]}));
  EXPECT_EQ(item(), tokens[1]);

  // A second 401 goes back to the caller.
  web_.push("POST", "/api/telemetry", {.status = 401, .body = R"({"error":"unauthorized"})"});
  // Two queued refusals show that the retry does not loop. The first 401 causes a registration and
  // a resend, the second ends the call, which gives two telemetry requests and three registrations
  // in total.
  web_.push("POST", "/api/telemetry", {.status = 401, .body = R"({"error":"unauthorized"})"});
  auto twice = run(api->request_json("/api/telemetry", json::Value::object(), 10s));
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().to_string(), "401 unauthorized");
  EXPECT_EQ(web_.requests("/api/telemetry").size(), 2u);
  EXPECT_EQ(web_.registrations(), 3u);
}

TEST_F(ApiClient, TwoConcurrentCallersCauseOneRegistration) {
  // Keeps the registration open for 300 ms so that the other caller arrives while it is still
  // running and has to wait for its result.
  web_.set_register_delay(300ms);
  auto api = make_api();
  std::optional<ApiResult<Me>> first;
  // `first` is written on the other thread and read only after join, so it needs no lock.
  std::thread other([&] { first = run(api->fetch_me()); });
  auto second = run(api->fetch_me());
  other.join();
  ASSERT_TRUE(first->has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(web_.registrations(), 1u);
  const auto token = web_.issued_tokens().at(0);
  // Both fetches are sent, and both use the token from the single registration.
  EXPECT_EQ(bearers("/api/me"), (std::vector<std::string>{token, token}));
}

TEST_F(ApiClient, AnAnswerAfterTheAccountChangedIsReplacedByTheAuthError) {
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());

  // Another task adopts a new account while the request is in flight.
  web_.push("POST", "/api/polish", {.body = R"({"text":"x","polished":true})", .delay = 300ms});
  std::optional<ApiResult<json::Value>> answer;
  std::thread caller([&] { answer = run(api->request_json("/api/polish", json::Value::object(), 6s)); });
  // The account may change only once the service has the request. Without this wait the change
  // could come first, and the call would simply start under the new account. The 300 ms delay of
  // the answer leaves time for the adoption.
  ASSERT_TRUE(web_.wait_for_requests("/api/polish", 1));
  // Adoption must name the account generation it was started under, so the current one is read
  // just before it.
  const auto generation = api->auth_snapshot(true).value();
  auto adopted = api->adopt(json::parse(R"({"device_token":"tok_adopted","me":)" + std::string(ME_JSON) + "}").value(),
                            generation);
  ASSERT_TRUE(adopted.has_value());
  caller.join();
  ASSERT_FALSE(answer->has_value());
  // The service answered 200, but that answer belongs to the previous account. The client is still
  // signed in, hence 409 and not the signed-out error.
  EXPECT_EQ(answer->error().to_string(), "409 auth_changed");

  // The device signs out while a request is in flight: signed out wins.
  web_.push("POST", "/api/polish", {.body = R"({"text":"x","polished":true})", .delay = 300ms});
  web_.set("POST", "/api/polish", {.body = "{}"});
  std::thread caller2([&] { answer = run(api->request_json("/api/polish", json::Value::object(), 6s)); });
  // The count covers the whole test: the first /api/polish request above is number one, so this
  // waits for the second.
  ASSERT_TRUE(web_.wait_for_requests("/api/polish", 2));
  ASSERT_TRUE(api->sign_out().has_value());
  caller2.join();
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error().to_string(), "401 logged_out");
}

TEST_F(ApiClient, SignedOutCallsFailWithoutTraffic) {
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  ASSERT_TRUE(api->sign_out().has_value());
  EXPECT_TRUE(api->is_logged_out());
  EXPECT_EQ(api->cached_me(), std::nullopt);
  // Taken after the sign-out, so the comparison below covers just the refused calls.
  const auto before = web_.requests().size();

  EXPECT_EQ(run(api->fetch_me()).error().to_string(), "401 logged_out");
  EXPECT_EQ(run(api->request_json("/api/telemetry", std::nullopt, 10s)).error().to_string(), "401 logged_out");
  EXPECT_EQ(web_.requests().size(), before);

  // Restarting keeps the device signed out.
  api.reset();
  auto restarted = make_api();
  // The new client has made no call yet, so its signed-out state comes from storage.
  EXPECT_TRUE(restarted->is_logged_out());
  EXPECT_EQ(run(restarted->fetch_me()).error().to_string(), "401 logged_out");
}

TEST_F(ApiClient, StartingAgainAfterSignOutRegistersANewDevice) {
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  ASSERT_TRUE(api->sign_out().has_value());
  // This marker file records the sign-out on disk.
  ASSERT_TRUE(fs::exists(dir() / "device_token.logged-out"));

  // Lifts the signed-out state in memory at once. The marker's removal is checked only after the
  // next fetch has registered the device.
  api->allow_register();
  EXPECT_FALSE(api->is_logged_out());
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  EXPECT_EQ(web_.registrations(), 2u);
  EXPECT_FALSE(fs::exists(dir() / "device_token.logged-out"));
  EXPECT_FALSE(api->is_logged_out());

  api.reset();
  auto restarted = make_api();
  EXPECT_FALSE(restarted->is_logged_out());
  ASSERT_TRUE(run(restarted->fetch_me()).has_value());
  // The restarted client reuses the second token. A marker left behind would have kept it signed
  // out instead.
  EXPECT_EQ(web_.registrations(), 2u);
}

TEST_F(ApiClient, RegistrationDuringASignInWhileSignedOutKeepsTheSignedOutState) {
  auto api = make_api();
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  ASSERT_TRUE(api->sign_out().has_value());
  // The generation ties the later steps to this sign-in attempt.
  const auto generation = api->begin_sign_in();

  auto started =
      run(api->send_registered("POST", "/api/device/link/start", json::Value::object(), 10s, generation, true));
  ASSERT_TRUE(started.has_value()) << started.error().to_string();
  // Getting a token for the sign-in must not count as being signed in: the flag, the empty account
  // cache and the marker all stay until an account is adopted.
  EXPECT_TRUE(api->is_logged_out());
  EXPECT_EQ(api->cached_me(), std::nullopt);
  EXPECT_TRUE(fs::exists(dir() / "device_token.logged-out"));
  // Ordinary calls stay refused.
  EXPECT_EQ(run(api->fetch_me()).error().to_string(), "401 logged_out");

  // Returns the token together with the generation it belongs to. The verify request uses the
  // token and the adoption uses the generation, so the two cannot come from different states.
  auto verify = run(api->registered_snapshot(true));
  ASSERT_TRUE(verify.has_value());
  auto answer = run(api->send("POST", "/api/device/link/verify", verify->token, 10s, json_body(json::Value::object())));
  ASSERT_TRUE(answer.has_value());
  auto adopted = api->adopt(*answer, verify->generation);
  ASSERT_TRUE(adopted.has_value()) << adopted.error().to_string();
  EXPECT_TRUE(adopted->attached);
  EXPECT_FALSE(api->is_logged_out());
  EXPECT_FALSE(fs::exists(dir() / "device_token.logged-out"));
  // The token from the adopted answer, the last one the service issued, is now the stored one.
  EXPECT_EQ(item(), web_.issued_tokens().back());
  EXPECT_TRUE(api->cached_me().has_value());
  EXPECT_EQ(events_.back(), true);
}

TEST_F(ApiClient, AdoptionPastItsChecksTellsThatTheAccountMoved) {
  auto api = make_api();
  const auto me = nlohmann::json::parse(ME_JSON);
  // Builds a sign-in answer that differs only in its token, so the outcome of each adoption
  // depends on the token and the generation alone.
  const auto answer = [&](std::string token) {
    return json::parse(nlohmann::json{{"device_token", std::move(token)}, {"me", me}}.dump()).value();
  };
  const auto generation = api->begin_sign_in();

  // A stale generation changes nothing, the account included.
  EXPECT_FALSE(api->adopt(answer("tok_stale"), generation + 7).has_value());
  // The generation check comes before the callback, so a mismatch leaves the count at 0.
  EXPECT_EQ(moves_, 0);
  // A token of the wrong form fails, but the account on this Mac is gone all the same.
  EXPECT_EQ(api->adopt(answer("has space"), generation).error().to_string(), "507 credential_storage_failed");
  // The callback fires before the token is installed, so a failed installation still counts as a
  // move.
  EXPECT_EQ(moves_, 1);
  // The failed attempt did not use up the generation; the same value is accepted again.
  ASSERT_TRUE(api->adopt(answer("tok_adopted"), generation).has_value());
  EXPECT_EQ(moves_, 2);
}

TEST_F(ApiClient, RegistrationTokensOfTheWrongFormAreNotInstalled) {
  // Four refused forms: an inner space, no text, 4097 characters and a control character.
  const std::string bad_tokens[] = {"has space", "", std::string(4097, 'a'), "tab\there"};
  for (const auto& bad : bad_tokens) {
    // Nothing is stored in a round, so each new client starts without a token and has to register,
    // which consumes the queued bad answer.
    auto api = make_api();
    nlohmann::json answer = {{"device_token", bad}, {"me", nlohmann::json::parse(ME_JSON)}};
    web_.push("POST", "/api/device/register", {.body = answer.dump()});
    auto me = run(api->fetch_me());
    ASSERT_FALSE(me.has_value());
    EXPECT_EQ(me.error().to_string(), "507 credential_storage_failed");
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_EQ(api->cached_me(), std::nullopt);
  }
}

TEST_F(ApiClient, UnverifiedSaveFailsAndIsRetriedByTheNextCall) {
  keychain_.set_refuse_write(true);
  auto api = make_api();
  fs::create_directories(dir().parent_path());
  // A plain file at the folder's path blocks the private copy. With the keychain refusing as well,
  // neither store can take the token.
  std::ofstream(dir()) << "a file where the private folder belongs";
  auto me = run(api->fetch_me());
  ASSERT_FALSE(me.has_value());
  EXPECT_EQ(me.error().to_string(), "507 credential_storage_failed");
  EXPECT_EQ(logs_.count("credential persistence not verified; retaining pending token in memory"), 1u);

  // Both obstacles go away before the next call, which can then save the token kept in memory.
  fs::remove(dir());
  keychain_.set_refuse_write(false);
  ASSERT_TRUE(run(api->fetch_me()).has_value());
  // Still one registration: the pending token was reused, not replaced by a new one.
  EXPECT_EQ(web_.registrations(), 1u);
  EXPECT_EQ(item(), web_.issued_tokens().at(0));
}

TEST_F(ApiClient, AnswersAreReadAsJsonOrNull) {
  auto api = make_api();
  struct Row {
    const char* name;
    WebReply reply;
    std::string outcome;  // the answer as JSON text, or the error's text form and body
  };
  // A failed answer without a string code is shown as "http", and a string with characters outside
  // the plain form as "unknown". The body is kept as it came either way, or becomes null when it
  // is not JSON.
  const Row rows[] = {
      {"2xx JSON", {.body = R"({"a":1})"}, R"({"a":1})"},
      {"2xx not JSON", {.body = "<html>ok</html>", .content_type = "text/html"}, "null"},
      {"2xx empty", {.status = 204, .body = ""}, "null"},
      {"error with code",
       {.status = 429, .body = R"({"error":"rate_limited","retry_after_s":30})"},
       R"(429 rate_limited {"error":"rate_limited","retry_after_s":30})"},
      {"error not JSON", {.status = 502, .body = "Bad Gateway", .content_type = "text/plain"}, "502 http null"},
      {"error without string code", {.status = 400, .body = R"({"error":5})"}, R"(400 http {"error":5})"},
      {"odd code", {.status = 400, .body = R"({"error":"otp wrong!"})"}, R"(400 unknown {"error":"otp wrong!"})"},
  };
  for (const auto& row : rows) {
    web_.push("POST", "/api/support/app", row.reply);
    auto answer = run(api->request_json("/api/support/app", json::Value::object(), 10s));
    std::string outcome;
    if (answer) {
      outcome = answer->dump();
    } else {
      // Reads the body through http_error(), so each failing row here has to be an HTTP error and
      // not a transport failure.
      outcome = answer.error().to_string() + " " + answer.error().http_error()->body;
    }
    EXPECT_EQ(outcome, row.outcome) << row.name;
  }
}

TEST_F(ApiClient, TransportFailuresAreNetworkErrors) {
  auto api = make_api();
  // Registers first, so the calls below go straight to their scripted answers, and fills the
  // account cache that the last part compares.
  ASSERT_TRUE(run(api->fetch_me()).has_value());

  // The service holds this request without answering, so the 300 ms limit of the call is what ends
  // it.
  web_.push("POST", "/api/stt/session", {.hold = true});
  auto held = run(api->send_json("POST", "/api/stt/session", json::Value::object(), 300ms));
  ASSERT_FALSE(held.has_value());
  EXPECT_TRUE(held.error().is_network());

  // 17 * 1024 * 1024 is 17,825,792 bytes of spaces. A small 2xx body that is not JSON reads as
  // null, so the error here comes from the size.
  web_.push("POST", "/api/telemetry", {.body = std::string(17 * 1024 * 1024, ' ')});
  auto huge = run(api->request_json("/api/telemetry", json::Value::object(), 30s));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().to_string(), "network");

  // An unreadable account answer leaves the cache as it was.
  const auto cached = api->cached_me();
  // Valid JSON, but without the other account fields, so it cannot be read as an account.
  web_.push("GET", "/api/me", {.body = R"({"now":"n"})"});
  EXPECT_EQ(run(api->fetch_me()).error().to_string(), "network");
  EXPECT_EQ(api->cached_me(), cached);
}

// The quit closes the network: a request the service holds ends as cancelled instead of
// running to its time limit, and a later one never leaves the machine.
TEST(HttpClient, AClosedNetworkEndsTheRequestUnderWayAndSendsNoMore) {
  WebStandin web;
  web.push("POST", "/api/stt/upload/held", {.hold = true});
  // Shared between the test and the client: setting it to true closes the network for requests
  // under way and for later ones.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  HttpClient client({test_support::tls::TestPki::get().ca_file(), closed});
  HttpRequest held;
  held.method = "POST";
  held.url = web.origin() + "/api/stt/upload/held";
  // Far longer than the test should run, so only the flag can end the held request in time.
  held.timeout = std::chrono::minutes(10);
  // A placeholder that the thread overwrites. It is read only after join.
  utils::Result<HttpResponse> answer = std::unexpected(utils::Error{"unset", ""});
  std::thread request([&] { answer = client.perform(held); });
  // Makes sure the request has reached the service, so closing hits it in the middle and not
  // before it starts.
  ASSERT_TRUE(web.wait_for_requests("/api/stt/upload/held", 1));
  closed->store(true);
  request.join();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, CANCELLED);

  HttpRequest later;
  later.url = web.origin() + "/api/me";
  auto refused = client.perform(later);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, CANCELLED);
  EXPECT_TRUE(web.requests("/api/me").empty());
}

TEST_F(ApiClient, RedirectsAreNotFollowed) {
  auto api = make_api();
  web_.push("POST", "/api/telemetry", {.status = 302, .body = "", .headers = {{"Location", "/api/me"}}});
  auto answer = run(api->request_json("/api/telemetry", json::Value::object(), 10s));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().to_string(), "302 http");
  EXPECT_TRUE(web_.requests("/api/me").empty());
}

TEST_F(ApiClient, UntrustedCertificatesAreRefused) {
  for (const auto cert : {WebOptions::Cert::Untrusted, WebOptions::Cert::WrongName}) {
    WebStandin other({.cert = cert});
    auto api = make_api(other);
    auto me = run(api->fetch_me());
    ASSERT_FALSE(me.has_value());
    EXPECT_TRUE(me.error().is_network());
    // The connection fails before any HTTP is exchanged, so not even the registration reaches the
    // service.
    EXPECT_TRUE(other.requests().empty());
  }
}

TEST_F(ApiClient, PlainHttpIsNeverSpoken) {
  auto api = std::make_unique<Api>(ApiDeps{
      .rt = rt_,
      .keychain = keychain_,
      .identity = identity_,
      .private_dir = [this]() -> std::optional<fs::path> { return dir(); },
      .origin = "http://127.0.0.1:" + std::to_string(web_.port()),
      .trust = {test_support::tls::TestPki::get().ca_file()},
  });
  EXPECT_TRUE(run(api->fetch_me()).error().is_network());
  EXPECT_TRUE(web_.requests().empty());
}

}  // namespace
}  // namespace api
