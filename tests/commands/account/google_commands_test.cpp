// google_sign_in and google_cancel through the command bridge, against the stand-in web
// service over real TLS; the test plays the browser on the real loopback listener, whose
// wait polls on a fake clock.
#include "commands/account/google_commands.hpp"

#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "bridge/dispatcher.hpp"
#include "google/loopback.hpp"
#include "logging/facility.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "platform/sim/sim_services.hpp"
#include "runtime/runtime.hpp"
#include "support/loopback_browser.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"
#include "utils/base64.hpp"
#include "utils/clock.hpp"
#include "utils/crypto.hpp"

namespace commands::account {
namespace {

using namespace std::chrono_literals;
using test_support::visit_loopback;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;
using Json = nlohmann::json;

// Compared with the whole reply, so the bytes must match exactly, down to the empty body.
const std::string NOT_FOUND = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Only the head of the page is pinned as text; the full sign-in test also checks that 232 bytes of
// body follow it.
const std::string DONE_HEAD =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 232\r\nConnection: close\r\n\r\n";
const std::string ME_JSON = R"({"now":"2026-12-16T04:00:00Z","email":"ploy@example.th","dictionary":[],)"
                            R"("min_version":"3.0.0","email_verified":true})";
const std::string START = "/api/device/google/start";
const std::string VERIFY = "/api/device/google/verify";

const std::string TIMED_OUT = "หมดเวลา ลองใหม่อีกครั้ง";
const std::string OFFLINE = "ต่อเน็ตก่อนแล้วลองใหม่";

// What the page gets from a command: whether its call resolved, and the value or error as JSON
// text.
struct Answer {
  bool resolved = false;
  std::string json;
  bool operator==(const Answer&) const = default;
};
// Lets a failed comparison print the answer in readable form.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.resolved ? "resolved " : "rejected ") << a.json;
}
// An error text arrives as a JSON string, so dump() adds the quotes and escapes that a plain
// comparison would miss.
Answer rejected(const std::string& text) { return {false, Json(text).dump()}; }

// A scripted service answer and the text the page then shows.
struct ReplyRow {
  const char* name;
  WebReply reply;
  std::string text;
};

// The target goes in as written, so callers do their own percent-encoding. The empty line at the
// end closes the request head.
std::string redirect(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

class GoogleCommands : public ::testing::Test {
 protected:
  GoogleCommands() {
    web_.set_me(ME_JSON);
    api_ = std::make_unique<api::Api>(api::ApiDeps{
        .rt = rt_,
        .keychain = keychain_,
        .identity = identity_,
        .private_dir = [this]() -> std::optional<std::filesystem::path> { return home_.path() / "private"; },
        .origin = web_.origin(),
        .trust = {test_support::tls::TestPki::get().ca_file()},
    });
    // Filled in here rather than at its declaration because api_ exists only from this point on.
    deps_.emplace(GoogleCommandDeps{
        .rt = rt_,
        .api = [this]() -> api::Api& { return *api_; },
        .opener = opener_,
        .show_main_window = [this] { note("show main window"); },
        .emit = [this](std::string_view event, std::string_view payload) -> utils::Result<void> {
          // Recorded before the failure is returned, so tests can check both the event and its
          // place after the window call.
          note(std::string(event) + " " + std::string(payload));
          return utils::fail("emit", "no window");  // a failed emit changes nothing
        },
        .clock = clock_,
    });
    install_google_handlers(dispatcher_, *deps_);
  }
  // Shuts the runtime down while the members still exist. Posted work uses api_, deps_ and notes_,
  // which are declared after rt_ and would therefore be destroyed before it.
  ~GoogleCommands() override { rt_.shutdown(); }

  std::future<Answer> invoke(const std::string& name, const std::string& args = "{}") {
    // Shared because the reply may come after this function has returned, and because a lambda
    // holding a bare promise could not be copied. A command must reply once only: a second
    // set_value throws.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    dispatcher_.handle({"main", name, args, [promise](bool ok, const std::string& json) {
                          promise->set_value({ok, json});
                        }});
    return future;
  }
  std::future<Answer> sign_in(bool link_only = false) {
    return invoke("google_sign_in", link_only ? R"({"linkOnly":true})" : R"({"linkOnly":false})");
  }
  // Blocks without moving the fake clock, so a cancel has to answer by itself and not wait for the
  // sign-in to end.
  Answer cancel() { return invoke("google_cancel").get(); }

  // The n-th start call's body (1-based), once it has arrived.
  Json start_body(std::size_t n) {
    // n counts the start calls of the whole test, not of one sign-in. A missing call is recorded
    // as a failure here, and at() then throws instead of reading past the end.
    EXPECT_TRUE(web_.wait_for_requests(START, n));
    return Json::parse(web_.requests(START).at(n - 1).body);
  }
  // The port is in the start body, so the listener has its port before the service is called.
  std::uint16_t port(std::size_t n) { return start_body(n).at("port").get<std::uint16_t>(); }
  // Waits (bounded real time) until the browser has been asked to open n addresses.
  std::vector<std::string> opened(std::size_t n) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (opener_.opened().size() < n && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(2ms);
    // May hold fewer than n addresses after the ten seconds; tests that check the browser compare
    // the result, others use the call just to wait.
    return opener_.opened();
  }
  std::string visit(std::uint16_t port, const std::string& target) {
    // Takes clock_ because the listener's wait polls on it. A connection that gets no reply shows
    // up as "refused".
    return visit_loopback(port, redirect(target), clock_).value_or("refused");
  }
  // Moves the fake clock a poll at a time until the answer is there.
  Answer pump(std::future<Answer>& answer, std::chrono::seconds step = 0s) {
    // Real time bounds the loop, so a command that never answers gives "no answer" instead of
    // hanging the test run.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (answer.wait_for(2ms) != std::future_status::ready && std::chrono::steady_clock::now() < give_up) {
      // Moves time only while something waits on the clock, so the deadline does not run out
      // during real network calls. A zero step means one poll interval.
      if (clock_.pending() > 0) clock_.advance(step.count() > 0 ? step : google::POLL_INTERVAL);
    }
    // get() empties the future, so an answer can be pumped to its end only once.
    return answer.wait_for(0s) == std::future_status::ready ? answer.get() : Answer{false, "no answer"};
  }

  void note(std::string what) {
    // Notes are written from the command's callbacks and read by the test thread, hence the lock
    // here and the copy returned by notes().
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(what));
  }
  std::vector<std::string> notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }

  // Declared first, so it captures from before the other members are built until after they are
  // gone.
  logging::CaptureSink logs_;
  test_support::TempDir home_;
  platform::sim::SimKeychain keychain_;
  platform::sim::SimIdentity identity_{{.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666",
                                        .computer_name = "Sim Mac",
                                        .os_version = "14.4.1"}};
  // Serves the recorder only; the sign-in wait runs on clock_. The recorder needs this clock and
  // the opener needs the recorder, so the three must stay in this order.
  platform::sim::SimClock sim_clock_;
  platform::sim::Recorder recorder_{sim_clock_};
  platform::sim::SimOpener opener_{recorder_};
  utils::FakeClock clock_;
  WebStandin web_;
  runtime::Runtime rt_;
  std::unique_ptr<api::Api> api_;
  std::optional<GoogleCommandDeps> deps_;
  // Handlers run as work posted to rt_, which is why invoke hands back a future.
  bridge::Dispatcher dispatcher_{[this](std::function<void()> work) { rt_.post(std::move(work)); }};
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

TEST_F(GoogleCommands, FullSignInThroughTheBrowserAndTheLoopbackRedirect) {
  auto answer = sign_in(true);

  const auto start = start_body(1);
  // Nothing but the challenge and the port may be sent; the verifier must stay on the device until
  // the verify call.
  EXPECT_EQ(start.size(), 2u);
  const auto challenge = start.at("challenge").get<std::string>();
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, unpadded base64url needs
  // 43.
  EXPECT_EQ(challenge.size(), 43u);
  const auto port = start.at("port").get<std::uint16_t>();
  EXPECT_NE(port, 0);
  EXPECT_EQ(opened(1), std::vector<std::string>{"https://accounts.google.com/o/oauth2/v2/auth?state=standin"});

  // A browser may ask for other paths as well. They get a 404 and must not use up the wait for the
  // redirect.
  EXPECT_EQ(visit(port, "/favicon.ico"), NOT_FOUND);
  // Tests query decoding: %2F becomes a slash and + a space, so the verify call must carry "4/0Ab
  // x".
  const auto page = visit(port, "/mirn-auth?code=4%2F0Ab+x&scope=email");
  EXPECT_TRUE(page.starts_with(DONE_HEAD)) << page;
  EXPECT_EQ(page.size(), DONE_HEAD.size() + 232);

  const auto result = pump(answer);
  ASSERT_TRUE(result.resolved) << result;
  EXPECT_EQ(Json::parse(result.json), Json::parse(R"({"me":)" + ME_JSON + R"(,"attached":true})"));
  // The window comes forward first, then the event goes out. Its emit fails in this fixture, yet
  // the sign-in resolves.
  EXPECT_EQ(notes(), (std::vector<std::string>{"show main window", "google-code null"}));

  const auto verify = web_.requests(VERIFY);
  // Stops the test here if there was no verify call, as the lines below index the first one.
  ASSERT_EQ(verify.size(), 1u);
  const auto body = Json::parse(verify[0].body);
  const auto verifier = body.at("verifier").get<std::string>();
  // The verifier differs from run to run, so it is taken from the body and put back to check the
  // rest as exact text.
  EXPECT_EQ(verify[0].body, R"({"code":"4/0Ab x","link_only":true,"verifier":")" + verifier + R"("})");
  const auto digest = utils::sha256(verifier);
  // Hashing the verifier must give the challenge sent earlier; this is the PKCE check that ties
  // the two calls together.
  EXPECT_EQ(utils::base64url_encode(std::span<const std::uint8_t>(digest)), challenge);
  // The start call registered the device; the verify call carries that token.
  EXPECT_EQ(web_.requests(START).at(0).bearer(), web_.issued_tokens().at(0));
  EXPECT_EQ(verify[0].bearer(), web_.issued_tokens().at(0));
  // The account is adopted with the verify answer's token.
  EXPECT_EQ(api_->cached_me()->email, "ploy@example.th");
  EXPECT_TRUE(test_support::loopback_refused(port));

  // The code and the verifier are secrets: no log record carries them.
  EXPECT_EQ(logs_.count("google sign-in: signed in (attached: true)"), 1u);
  // This piece is the same in the encoded and the decoded code, so one search covers both forms.
  EXPECT_EQ(logs_.count("0Ab"), 0u);
  EXPECT_EQ(logs_.count(verifier), 0u);
}

TEST_F(GoogleCommands, RedirectWithoutACodeBringsTheWindowForwardAndAnswersEmpty) {
  auto answer = sign_in();
  const auto port = this->port(1);
  opened(1);
  // The browser still gets the normal page when the redirect carries an error, and no verify call
  // follows.
  EXPECT_TRUE(visit(port, "/mirn-auth?error=access_denied").starts_with(DONE_HEAD));
  EXPECT_EQ(pump(answer), rejected(""));
  EXPECT_EQ(notes(), std::vector<std::string>{"show main window"});
  EXPECT_TRUE(web_.requests(VERIFY).empty());
  EXPECT_TRUE(test_support::loopback_refused(port));
}

TEST_F(GoogleCommands, CancelDuringTheWaitAnswersEmptyWithoutTheWindow) {
  auto answer = sign_in();
  const auto port = this->port(1);
  opened(1);
  // Makes sure the command is already waiting on the clock; a cancel sent sooner would test a
  // different moment.
  ASSERT_TRUE(clock_.wait_for_pending(1));
  EXPECT_EQ(cancel(), (Answer{true, "null"}));
  EXPECT_EQ(pump(answer), rejected(""));
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(test_support::loopback_refused(port));
}

TEST_F(GoogleCommands, CancelDuringTheStartCallKeepsTheBrowserClosed) {
  // The delay holds the reply back in real time, so the cancel lands while the call is open. The
  // address is a valid https one, so only the cancel can keep the browser closed.
  web_.push("POST", START, {.body = R"({"url":"https://accounts.google.com/x"})", .delay = 300ms});
  auto answer = sign_in();
  // Waits until the call has reached the service before cancelling.
  start_body(1);
  EXPECT_EQ(cancel(), (Answer{true, "null"}));
  EXPECT_EQ(pump(answer), rejected(""));
  EXPECT_TRUE(opener_.opened().empty());

  // A start call that fails still answers its failure.
  web_.push("POST", START, {.status = 500, .body = R"({"error":"boom"})", .delay = 300ms});
  auto failing = sign_in();
  start_body(2);
  EXPECT_EQ(cancel(), (Answer{true, "null"}));
  EXPECT_EQ(pump(failing), rejected("ไม่สำเร็จ ลองใหม่"));
}

TEST_F(GoogleCommands, ASecondSignInAbandonsTheFirst) {
  auto first = sign_in();
  const auto first_port = port(1);
  opened(1);
  auto second = sign_in();
  const auto second_port = port(2);
  EXPECT_NE(second_port, first_port);
  // Each attempt makes its own challenge, so a code from one cannot be redeemed with the verifier
  // of another.
  EXPECT_NE(start_body(2).at("challenge"), start_body(1).at("challenge"));
  // Both waits share clock_, so this ages the second one too; the default short step leaves it
  // time for its redirect.
  EXPECT_EQ(pump(first), rejected(""));
  EXPECT_TRUE(test_support::loopback_refused(first_port));

  opened(2);
  EXPECT_TRUE(visit(second_port, "/mirn-auth?code=second").starts_with(DONE_HEAD));
  EXPECT_TRUE(pump(second).resolved);
  // The first verify call on record carries the second code, so the abandoned attempt sent none
  // before it.
  EXPECT_EQ(Json::parse(web_.requests(VERIFY).at(0).body).at("code"), "second");
}

TEST_F(GoogleCommands, NoRedirectWithinFiveMinutesTimesOut) {
  auto answer = sign_in();
  const auto port = this->port(1);
  opened(1);
  // Steps of a minute make up the 300 seconds in five moves, instead of one poll interval at a
  // time.
  EXPECT_EQ(pump(answer, 60s), rejected(TIMED_OUT));
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(test_support::loopback_refused(port));
}

TEST_F(GoogleCommands, StartAnswersThatCannotReachTheBrowser) {
  // A successful reply without a usable https address gets the same text as being offline, while
  // error statuses keep their own: 61 seconds shows as 2 minutes. The javascript row needs the
  // R"x( delimiter because its body contains )" and would end a plain raw string early.
  const std::vector<ReplyRow> rows = {
      {"http address", {.body = R"({"url":"http://accounts.google.com/x"})"}, OFFLINE},
      {"javascript address", {.body = R"x({"url":"javascript:alert(1)"})x"}, OFFLINE},
      {"relative address", {.body = R"({"url":"/auth"})"}, OFFLINE},
      {"no url", {.body = R"({"link":"https://accounts.google.com/"})"}, OFFLINE},
      {"url not a string", {.body = R"({"url":7})"}, OFFLINE},
      {"not an object", {.body = R"(["https://accounts.google.com/"])"}, OFFLINE},
      {"not JSON", {.body = "<html>", .content_type = "text/html"}, OFFLINE},
      {"rate limited", {.status = 429, .body = R"({"error":"rate_limited","retry_after_s":61})"},
       "ลองบ่อยเกินไป ลองใหม่ใน 2 นาที"},
      {"not configured", {.status = 503, .body = R"({"error":"not_configured"})"},
       "ตอนนี้เข้าด้วย Google ไม่ได้ ใช้อีเมลแทนได้เลย"},
  };
  for (const auto& row : rows) {
    web_.push("POST", START, row.reply);
    auto answer = sign_in();
    EXPECT_EQ(pump(answer), rejected(row.text)) << row.name;
  }
  EXPECT_TRUE(opener_.opened().empty());
  EXPECT_TRUE(web_.requests(VERIFY).empty());
}

TEST_F(GoogleCommands, BrowserThatCannotBeOpened) {
  // Scripts a failure of the opener, so the start call succeeds and the sign-in stops just after
  // it.
  recorder_.fail("opener.open", utils::Error{"no_handler", "no default browser"});
  auto answer = sign_in();
  const auto port = this->port(1);
  EXPECT_EQ(pump(answer), rejected("เปิดเบราว์เซอร์ไม่ได้ ลองใหม่"));
  EXPECT_TRUE(test_support::loopback_refused(port));
}

TEST_F(GoogleCommands, VerifyFailuresBecomeAccountTexts) {
  const std::vector<ReplyRow> rows = {
      {"code expired", {.status = 400, .body = R"({"error":"otp_expired"})"}, TIMED_OUT},
      {"no account for link-only", {.status = 404, .body = R"({"error":"no_account"})"},
       "ยังไม่มีบัญชีมิรนที่ใช้อีเมลนี้ ลองบัญชี Google อื่น หรือใช้อีเมลอื่น"},
      {"not a registration answer", {.body = R"({"ok":true})"}, OFFLINE},
      // No second registration and resend after a 401 here.
      {"token refused", {.status = 401, .body = R"({"error":"unauthorized"})"}, "ไม่สำเร็จ ลองใหม่"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    web_.push("POST", VERIFY, row.reply);
    auto answer = sign_in(true);
    // Start calls add up over the loop, so row i reads call i + 1.
    const auto port = this->port(i + 1);
    opened(i + 1);
    EXPECT_TRUE(visit(port, "/mirn-auth?code=c").starts_with(DONE_HEAD)) << row.name;
    EXPECT_EQ(pump(answer), rejected(row.text)) << row.name;
  }
  // One verify call per row and a single registration for them all show that the 401 row neither
  // resent nor registered again.
  EXPECT_EQ(web_.requests(VERIFY).size(), rows.size());
  EXPECT_EQ(web_.registrations(), 1u);
}

TEST_F(GoogleCommands, SignInWantsItsBooleanArgument) {
  // No pump is needed: the wrong type is rejected before a listener wait or a start call begins.
  EXPECT_FALSE(invoke("google_sign_in", R"({"linkOnly":"yes"})").get().resolved);
  EXPECT_TRUE(web_.requests(START).empty());
}

}  // namespace
}  // namespace commands::account
