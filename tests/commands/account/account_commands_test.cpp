// The account commands through the command bridge, against the stand-in web service over
// real TLS on loopback.
#include "commands/account/account_commands.hpp"

#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "api/api.hpp"
#include "bridge/dispatcher.hpp"
#include "google/flow.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "roam/channel.hpp"
#include "roam/summon.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace commands::account {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

// The record of a device with no linked email. Its one dictionary entry lets a test tell it from
// the linked record and from a record whose list was changed.
const char* ME_JSON = R"({"now":"2026-12-16T04:00:00Z","email":null,"dictionary":[{"term":"มิรน","heard":["มิน"]}],)"
                      R"("min_version":"3.0.0","email_verified":false})";
// Differs from the first record in its time, email, verified flag and empty dictionary, so a
// leftover of the old record shows at once.
const char* LINKED_ME_JSON = R"({"now":"2026-12-16T05:00:00Z","email":"a@b.th","dictionary":[],)"
                             R"("min_version":"3.0.0","email_verified":true})";
// A UUID in lower case with hyphens, the form in which the feedback command sends it on and
// answers it.
const char* ID = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// What a page gets back. The JSON is kept as text, so key order and spacing count in comparisons.
struct Answer {
  bool resolved;
  std::string json;
  bool operator==(const Answer&) const = default;
};
// Lets a failed comparison print the outcome and the JSON in readable form.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.resolved ? "resolved " : "rejected ") << a.json;
}

// The answer of a command that succeeds with nothing to return.
const Answer NUL{true, "null"};
// Only quotes are added and nothing is escaped, so the text passed in must hold no double quote,
// backslash or line break.
Answer rejected(std::string_view text) {
  return {false, "\"" + std::string(text) + "\""};
}
// The record goes in as raw JSON, so "null" stands for having no record and is not quoted.
Answer status(std::string_view me, bool online) {
  return {true, "{\"me\":" + std::string(me) + ",\"online\":" + (online ? "true" : "false") + "}"};
}


// A Mac with the account commands installed, talking to a web service the test controls. A command
// goes in through invoke or start; its effects are read from the service's request list, the
// cached record, the keychain, the marker file, the log and the counters. The members are public
// because the table rows below are lambdas that get the fixture by reference.
class AccountCommands : public ::testing::Test {
 public:
  AccountCommands() {
    web_.set_me(ME_JSON);
    make_api();
    install_account_handlers(dispatcher_, deps_);
  }

  // A device that has never registered.
  void fresh_device() {
    // Undoes what an earlier row may have left. Refusal of deletes has to be lifted before the
    // erase, or the token would stay in the keychain. The service is not reset: its request counts
    // run on, so tests that use this compare against a count taken beforehand.
    fs::remove_all(dir());
    keychain_.set_refuse_delete(false);
    keychain_.erase(std::string(api::keychain::SERVICE), std::string(api::keychain::ACCOUNT));
    make_api();
  }

  void make_api() {
    // The old one goes first, because assigning a new pointer would build the second Api while the
    // first still works on the same keychain and folder. Calling this again plays a restart:
    // memory is lost, while the keychain and the folder stay.
    api_.reset();
    // The service is reached at its own origin with the test authority as the trusted root, so the
    // TLS check is a real one.
    api_ = std::make_unique<api::Api>(api::ApiDeps{
        .rt = rt_,
        .keychain = keychain_,
        .identity = identity_,
        .private_dir = [this]() -> std::optional<fs::path> { return dir(); },
        .origin = web_.origin(),
        .trust = {test_support::tls::TestPki::get().ca_file()},
    });
  }

  // Sends the command as a page would and waits (bounded) for its answer.
  Answer invoke(const std::string& name, const std::string& args = "{}") {
    // Shared between this function and the callback, because an answer that comes after the wait
    // gave up would otherwise write to a promise that is gone.
    auto answered = std::make_shared<std::promise<Answer>>();
    auto future = answered->get_future();
    dispatcher_.handle({"main", name, args, [answered](bool ok, const std::string& json) {
                          answered->set_value(Answer{ok, json});
                        }});
    // The made-up rejection matches none of the expected answers, so a command that does not
    // answer fails its test and does not hang it.
    if (future.wait_for(30s) != std::future_status::ready) return Answer{false, "unanswered"};
    return future.get();
  }
  // Starts the command; the answer comes later.
  std::future<Answer> start(const std::string& name, const std::string& args = "{}") {
    // Asking for async starts a thread now; a deferred call would not begin until get, and tests
    // that wait for the request first would stall. Name and arguments are copied, since the
    // caller's may be gone by then. The returned future has to be kept: destroying it waits for
    // the call to finish.
    return std::async(std::launch::async, [this, name, args] { return invoke(name, args); });
  }

  // Serialised to text so that it can be compared with the JSON constants; having no record reads
  // as null, the same as in a status answer.
  std::string cached() {
    auto me = api_->cached_me();
    if (!me) return "null";
    std::string out;
    me->serialize(out);
    return out;
  }
  std::size_t warnings(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& r : logs_.records()) {
      // The whole message must match, not a part of it, so the counts below also prove that
      // nothing extra was logged with it.
      if (r.level == logging::Level::Warn && r.message == message && r.target.ends_with("commands::account")) ++n;
    }
    return n;
  }
  fs::path dir() const { return home_.path() / "private"; }
  std::optional<std::string> item() const {
    return keychain_.peek(std::string(api::keychain::SERVICE), std::string(api::keychain::ACCOUNT));
  }

  // Members are destroyed in reverse order, so the Api goes before the runtime, the service, the
  // keychain and the folder it was given.
  test_support::TempDir home_;
  platform::sim::SimKeychain keychain_;
  platform::sim::SimIdentity identity_{
      {.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666", .computer_name = "Sim Mac", .os_version = "14.4.1"}};
  logging::CaptureSink logs_;
  WebStandin web_;
  runtime::Runtime rt_;
  std::unique_ptr<api::Api> api_;
  int cancels_ = 0;
  int tray_syncs_ = 0;
  // Whether the device was signed out when the tray last read it.
  bool tray_saw_signed_out_ = false;
  // The Api is looked up through a function at each use, so make_api can replace it without
  // installing the commands again. The other callbacks merely count or record.
  AccountDeps deps_{.rt = rt_,
                    .api = [this]() -> api::Api& { return *api_; },
                    .cancel_current_operation = [this] { ++cancels_; },
                    .tray_sync =
                        [this] {
                          ++tray_syncs_;
                          // Read inside the callback, because the order matters: a tray updated
                          // before the sign-out took hold would have seen false here.
                          tray_saw_signed_out_ = api_->is_logged_out();
                        },
                    .app_version = "4.0.0",
                    .send_pet = [this](roam::RoamMsg m) { pet_messages_.push_back(m.kind); }};
  // What reached the pet, in order.
  std::vector<roam::RoamMsg::Kind> pet_messages_;
  // Work handed to the dispatcher runs at once on the calling thread, so no event loop is needed.
  bridge::Dispatcher dispatcher_{[](std::function<void()> work) { work(); }};
};

std::string me_with_dictionary(std::string_view dictionary) {
  return R"({"now":"2026-12-16T04:00:00Z","email":null,"dictionary":)" + std::string(dictionary) +
         R"(,"min_version":"3.0.0","email_verified":false})";
}
const std::string ME_UI = me_with_dictionary(R"([{"term":"มิรน","heard":["มิน"]}])");

TEST_F(AccountCommands, StatusIsFreshThenCachedWhileTheServiceIsOutOfReach) {
  // The first call registers the device and then fetches the record. The tray is synced once for
  // it.
  EXPECT_EQ(invoke("get_account"), status(ME_UI, true));
  EXPECT_EQ(web_.registrations(), 1u);
  EXPECT_EQ(tray_syncs_, 1);

  struct Row {
    const char* name;
    WebReply reply;
    const char* logged;
  };
  // A failed refresh falls back to the last good record and says so with online set to false. The
  // last two rows do get an answer, but one that cannot be read as a record, and that is logged as
  // network just like a dropped connection.
  const std::vector<Row> rows = {
      {"no answer", {.drop = true}, "/api/me failed: network"},
      {"service error", {.status = 500, .body = R"({"error":"boom"})"}, "/api/me failed: 500 boom"},
      {"no min_version", {.body = R"({"now":"x","dictionary":[]})"}, "/api/me failed: network"},
      {"not JSON", {.body = "<html>", .content_type = "text/html"}, "/api/me failed: network"},
  };
  for (const auto& row : rows) {
    logs_.clear();
    // The prepared reply is used for the next matching request, so every row fails exactly one
    // refresh.
    web_.push("GET", "/api/me", row.reply);
    EXPECT_EQ(invoke("get_account"), status(ME_UI, false)) << row.name;
    EXPECT_EQ(warnings(row.logged), 1u) << row.name;
  }
  // Still one: the four failed refreshes brought nothing new for the tray to show.
  EXPECT_EQ(tray_syncs_, 1);

  // Nothing is cached across a restart.
  make_api();
  web_.push("GET", "/api/me", {.drop = true});
  EXPECT_EQ(invoke("get_account"), status("null", false));
}

TEST_F(AccountCommands, TwoRefreshesAtOnceEachMakeTheirOwnRequest) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  // Gated replies are held back until the gate is opened, so both refreshes can be under way
  // together.
  web_.push("GET", "/api/me", {.body = ME_JSON, .gated = true});
  web_.push("GET", "/api/me", {.body = ME_JSON, .gated = true});
  auto first = start("get_account");
  auto second = start("get_account");
  // Both requests are at the service before either is answered.
  ASSERT_TRUE(web_.wait_for_requests("/api/me", 3));
  // Opened once for each held reply.
  web_.open_gate();
  web_.open_gate();
  EXPECT_EQ(first.get(), status(ME_UI, true));
  EXPECT_EQ(second.get(), status(ME_UI, true));
  // One sync for the opening refresh and one for each of the two at once.
  EXPECT_EQ(tray_syncs_, 3);
}

TEST_F(AccountCommands, FirstUseWithoutNetworkAnswersNoRecordOffline) {
  // The registration itself fails, so there is no token and no earlier record to fall back on.
  // That is why the answer is null and offline.
  web_.push("POST", "/api/device/register", {.drop = true});
  EXPECT_EQ(invoke("get_account"), status("null", false));
  EXPECT_EQ(warnings("/api/me failed: network"), 1u);
  EXPECT_EQ(tray_syncs_, 0);
}

TEST_F(AccountCommands, SignedOutStatusNeedsNoServiceAndRegisterAgainStartsANewAccount) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  ASSERT_EQ(invoke("logout_device"), NUL);
  const auto before = web_.requests().size();
  // Being signed out is a settled state and not a fault, so online is true although the service
  // was not asked. The request count next shows that it was not.
  EXPECT_EQ(invoke("get_account"), status("null", true));
  EXPECT_EQ(web_.requests().size(), before);

  // Offline the start-again fails, and the next refresh tries to register again.
  web_.push("POST", "/api/device/register", {.drop = true});
  // The failed registration is not reported as an error. It reads like any offline status, and the
  // page can simply ask again.
  EXPECT_EQ(invoke("register_again"), status("null", false));
  EXPECT_EQ(warnings("/api/me failed: network"), 1u);
  EXPECT_EQ(invoke("get_account"), status(ME_UI, true));
  // The opening registration, the dropped attempt, which the service counts too, and the one that
  // worked.
  EXPECT_EQ(web_.registrations(), 3u);
  EXPECT_FALSE(api_->is_logged_out());
  // The marker file says that this Mac is signed out, so it has to go once a new account is in
  // use.
  EXPECT_FALSE(fs::exists(dir() / "device_token.logged-out"));

  ASSERT_EQ(invoke("logout_device"), NUL);
  // Starting again is a new account: the pet forgets the old one and a summon still
  // waiting for it ends.
  pet_messages_.clear();
  // The counter belongs to the whole process and other tests move it too, so the difference is
  // what counts.
  const auto summon = roam::summon::GENERATION.load();
  EXPECT_EQ(invoke("register_again"), status(ME_UI, true));
  EXPECT_EQ(web_.registrations(), 4u);
  // The keychain holds the newest token the service gave out, not an older one.
  EXPECT_EQ(item(), web_.issued_tokens().back());
  EXPECT_EQ(roam::summon::GENERATION.load(), summon + 1);
  ASSERT_FALSE(pet_messages_.empty());
  // First in the list, so the pet drops the old account ahead of any message about the new one.
  EXPECT_EQ(pet_messages_.front(), roam::RoamMsg::Kind::AccountCleared);
}

TEST_F(AccountCommands, EmailLinkWithAWrongThenARightCode) {
  // Sent without an earlier get_account, so starting the link has to register the device by
  // itself. The spaces around the address include an ideographic one and a line break, written as
  // JSON escapes.
  EXPECT_EQ(invoke("link_start", R"({"email":" \u3000a@b.th\n"})"), NUL);
  const auto start = web_.requests("/api/device/link/start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].body, R"({"email":"a@b.th"})");
  const std::string first_token = web_.issued_tokens().at(0);
  EXPECT_EQ(start[0].bearer(), first_token);

  // The number of attempts left in the service's answer ends up in the text the person reads.
  web_.push("POST", "/api/device/link/verify", {.status = 400, .body = R"({"error":"otp_wrong","attempts_left":4})"});
  EXPECT_EQ(invoke("link_verify", R"({"email":"a@b.th","code":"111111"})"), rejected("รหัสไม่ถูก (เหลือ 4 ครั้ง)"));

  // Set before the right code is sent, because the verification answers with the new record.
  web_.set_me(LINKED_ME_JSON);
  EXPECT_EQ(invoke("link_verify", R"({"email":"a@b.th ","code":" 123456\t"})"),
            (Answer{true, R"({"now":"2026-12-16T05:00:00Z","email":"a@b.th","dictionary":[],"min_version":"3.0.0",)"
                          R"("email_verified":true})"}));
  const auto verify = web_.requests("/api/device/link/verify");
  ASSERT_EQ(verify.size(), 2u);
  // Both values arrive trimmed. Index 1 is the second attempt; the first was the wrong code.
  EXPECT_EQ(verify[1].body, R"({"code":"123456","email":"a@b.th"})");
  // The verification still goes out under the first token. The new one takes over afterwards.
  EXPECT_EQ(verify[1].bearer(), first_token);
  EXPECT_EQ(cached(), LINKED_ME_JSON);

  // The device now uses the token the verification handed out.
  const std::string adopted = web_.issued_tokens().back();
  EXPECT_NE(adopted, first_token);
  EXPECT_EQ(item(), adopted);
  ASSERT_TRUE(invoke("get_account").resolved);
  // Checked on a request made after the link, since the keychain alone would not show which token
  // is sent.
  EXPECT_EQ(web_.requests("/api/me").back().bearer(), adopted);
}

TEST_F(AccountCommands, StartFailuresShowTheirTexts) {
  // Registers first, so the prepared failures below meet the link request and nothing else.
  ASSERT_TRUE(invoke("get_account").resolved);
  struct Row {
    const char* name;
    WebReply reply;
    const char* text;
  };
  // The wait is shown in whole minutes, rounded up: 61 seconds become 2. Without a wait from the
  // service the text says 60 minutes. A dropped connection and a 503 share one text, since trying
  // again is the advice for both, while a refused address asks for the input to be checked.
  const std::vector<Row> rows = {
      {"rate limited",
       {.status = 429, .body = R"({"error":"rate_limited","retry_after_s":61})"},
       "ขอรหัสบ่อยเกินไป ลองใหม่ใน 2 นาที"},
      {"rate limited without a wait",
       {.status = 429, .body = R"({"error":"rate_limited"})"},
       "ขอรหัสบ่อยเกินไป ลองใหม่ใน 60 นาที"},
      {"offline", {.drop = true}, "ส่งอีเมลไม่สำเร็จ ลองใหม่"},
      {"bad address", {.status = 400, .body = R"({"error":"bad_email"})"}, "ข้อมูลไม่ถูกต้อง ตรวจแล้วลองใหม่"},
      {"service down", {.status = 503, .body = R"({"error":"not_configured"})"}, "ส่งอีเมลไม่สำเร็จ ลองใหม่"},
  };
  for (const auto& row : rows) {
    web_.push("POST", "/api/device/link/start", row.reply);
    EXPECT_EQ(invoke("link_start", R"({"email":"a@b.th"})"), rejected(row.text)) << row.name;
  }
}

TEST_F(AccountCommands, VerifyAfterARestartWhileSignedOutNeedsANewStart) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  ASSERT_EQ(invoke("logout_device"), NUL);
  // The restart drops whatever the process remembered, but the sign-out is kept on disk.
  make_api();
  const auto before = web_.requests().size();
  EXPECT_EQ(invoke("link_verify", R"({"email":"a@b.th","code":"123456"})"),
            rejected("ออกจากระบบแล้ว กรุณาเริ่มเข้าสู่ระบบใหม่"));
  // The code was refused on this Mac, without asking the service.
  EXPECT_EQ(web_.requests().size(), before);

  // A new code brings the signed-out device back with the linked account.
  web_.set_me(LINKED_ME_JSON);
  // A link may be started while signed out; the sign-out is lifted once the code has been
  // verified, and the marker goes with it.
  EXPECT_EQ(invoke("link_start", R"({"email":"a@b.th"})"), NUL);
  EXPECT_TRUE(invoke("link_verify", R"({"email":"a@b.th","code":"123456"})").resolved);
  EXPECT_FALSE(api_->is_logged_out());
  EXPECT_FALSE(fs::exists(dir() / "device_token.logged-out"));
}

TEST_F(AccountCommands, LogoutTellsTheServiceAndClearsThisMac) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  // Kept aside, because the sign-out removes the token and the request that reports it has to be
  // checked against the old one.
  const std::string token = web_.issued_tokens().at(0);
  // Both counters are shared by the process, so the checks below look for a step of one from here.
  const auto flow = google::FLOW.load();
  const auto summon = roam::summon::GENERATION.load();

  EXPECT_EQ(invoke("logout_device"), NUL);
  const auto told = web_.requests("/api/device/logout");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].method, "POST");
  // The service is told under the token being given up, although that token is gone from the
  // keychain by the time the command answers.
  EXPECT_EQ(told[0].bearer(), token);
  EXPECT_EQ(told[0].body, "");
  EXPECT_TRUE(api_->is_logged_out());
  EXPECT_EQ(cached(), "null");
  EXPECT_EQ(item(), std::nullopt);
  // The marker outlives the process, so a restart does not register the device again unasked.
  EXPECT_TRUE(fs::exists(dir() / "device_token.logged-out"));
  // Moving the counters on is how a Google sign-in or a summon still under way finds out that it
  // belongs to an account that has ended.
  EXPECT_EQ(google::FLOW.load(), flow + 1);
  EXPECT_EQ(roam::summon::GENERATION.load(), summon + 1);
  EXPECT_EQ(cancels_, 1);
  EXPECT_EQ(pet_messages_, std::vector{roam::RoamMsg::Kind::AccountCleared});
  // The tray shows the sign-out at once.
  EXPECT_EQ(tray_syncs_, 2);
  EXPECT_TRUE(tray_saw_signed_out_);

  // Without a token there is nobody to tell.
  EXPECT_EQ(invoke("logout_device"), NUL);
  EXPECT_EQ(web_.requests("/api/device/logout").size(), 1u);
  EXPECT_EQ(cancels_, 2);
}

TEST_F(AccountCommands, LogoutOfANeverRegisteredDeviceSendsNothing) {
  // No token was ever issued, so signing out does not register the device just to sign it out. It
  // does become signed out.
  EXPECT_EQ(invoke("logout_device"), NUL);
  EXPECT_TRUE(web_.requests().empty());
  EXPECT_TRUE(api_->is_logged_out());
}

TEST_F(AccountCommands, LogoutFailuresStillSignThisMacOut) {
  struct Row {
    const char* name;
    std::function<void(AccountCommands&)> arrange;
    const char* text;
    const char* logged;
  };
  // When several things fail, the one that matters most to the person is shown. In the last row
  // the service is out of reach too, yet the text and the log speak of the sign-out that could not
  // be stored, because a restart might undo it. The "db down" text is logged as unknown: service
  // words that do not look like an error code stay out of the log.
  const std::vector<Row> rows = {
      {"service unreachable", [](AccountCommands& t) { t.web_.push("POST", "/api/device/logout", {.drop = true}); },
       "ออกจากเครื่องนี้แล้ว (แจ้งเซิร์ฟเวอร์ไม่สำเร็จ)", "logout failed: network"},
      {"service refuses",
       [](AccountCommands& t) {
         t.web_.push("POST", "/api/device/logout", {.status = 500, .body = R"({"error":"db down"})"});
       },
       "ออกจากเครื่องนี้แล้ว (แจ้งเซิร์ฟเวอร์ไม่สำเร็จ)", "logout failed: 500 unknown"},
      {"stored copies remain", [](AccountCommands& t) { t.keychain_.set_refuse_delete(true); },
       "ออกจากระบบแล้ว แต่ยังลบข้อมูลเข้าสู่ระบบในเครื่องไม่ครบ ลองกดออกจากเครื่องนี้อีกครั้ง",
       "logout failed: 507 logout_cleanup_failed"},
      {"marker not written, service unreachable",
       [](AccountCommands& t) {
         // A folder with something in it stands where the marker file belongs, so writing the
         // marker fails. fresh_device removes it again with the rest of the folder.
         fs::create_directories(t.dir() / "device_token.logged-out" / "in-the-way");
         t.web_.push("POST", "/api/device/logout", {.drop = true});
       },
       "ยังยืนยันการออกจากระบบถาวรไม่ได้ อย่าเพิ่งปิดแอป ตรวจพื้นที่ว่างและสิทธิ์ในเครื่อง "
       "แล้วกดออกจากเครื่องนี้อีกครั้ง",
       "logout failed: 507 logout_storage_failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before left this Mac signed out, possibly with deletes refused or the marker
    // blocked, so each row starts from a new device.
    fresh_device();
    ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
    // The service keeps its request list from row to row, so the check is for one more than
    // before.
    const auto told = web_.requests("/api/device/logout").size();
    logs_.clear();

    row.arrange(*this);
    EXPECT_EQ(invoke("logout_device"), rejected(row.text));
    EXPECT_EQ(warnings(row.logged), 1u);
    // The service is asked to revoke the token whatever the local outcome.
    EXPECT_EQ(web_.requests("/api/device/logout").size(), told + 1);
    EXPECT_TRUE(api_->is_logged_out());
    EXPECT_EQ(cached(), "null");
    // The error answer does not mean that the person is still signed in: the next status is that
    // of a signed-out device.
    EXPECT_EQ(invoke("get_account"), status("null", true));
  }
}

TEST_F(AccountCommands, SaveDictionarySendsTheListAndKeepsTheCachedRecordInStep) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  // The list has an entry with nothing in it, a repeated term and an entry without heard. They are
  // sent on as given, with a missing heard turned into an empty list; judging the content is left
  // to the service.
  const char* list = R"([{"term":"มิรน","heard":["มิน","มิ้น"]},{"term":"","heard":[]},{"term":"มิรน"}])";
  EXPECT_EQ(invoke("save_dictionary", std::string(R"({"dictionary":)") + list + "}"), NUL);
  EXPECT_EQ(web_.requests("/api/me/settings").back().method, "PUT");
  EXPECT_EQ(web_.requests("/api/me/settings").back().body,
            R"({"dictionary":[{"heard":["มิน","มิ้น"],"term":"มิรน"},{"heard":[],"term":""},{"heard":[],"term":"มิรน"}]})");
  // The cached list is replaced by what was just saved, with term before heard, while the request
  // body has its keys in alphabetical order. The other fields stay as they were.
  EXPECT_EQ(cached(), me_with_dictionary(
                          R"([{"term":"มิรน","heard":["มิน","มิ้น"]},{"term":"","heard":[]},{"term":"มิรน","heard":[]}])"));

  EXPECT_EQ(invoke("save_dictionary", R"({"dictionary":[]})"), NUL);
  EXPECT_EQ(web_.requests("/api/me/settings").back().body, R"({"dictionary":[]})");
  EXPECT_EQ(cached(), me_with_dictionary("[]"));

  // No record is made up when none is cached.
  make_api();
  // Saving works without a cached record, since the token is enough. The list alone is no full
  // record, so nothing is cached.
  EXPECT_EQ(invoke("save_dictionary", R"({"dictionary":[{"term":"x"}]})"), NUL);
  EXPECT_EQ(cached(), "null");

  // An entry the bridge cannot read stops the call before any request.
  const auto before = web_.requests().size();
  // The entry lacks its term. The bridge refuses it while reading the arguments, so the command
  // does not run.
  const auto bad = invoke("save_dictionary", R"({"dictionary":[{"heard":[]}]})");
  EXPECT_FALSE(bad.resolved);
  EXPECT_TRUE(bad.json.starts_with("\"invalid args `dictionary` for command `save_dictionary`: ")) << bad.json;
  EXPECT_EQ(web_.requests().size(), before);
}

TEST_F(AccountCommands, SaveDictionaryFailuresLeaveTheCachedListAlone) {
  ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
  struct Row {
    const char* name;
    WebReply reply;
    const char* text;
    const char* logged;
  };
  // A body without an error code, whether an empty object or plain text, is logged as http next to
  // its status. For the page 400, 429, 500 and no connection each have their own text, and the one
  // for 400 names the length rules.
  const std::vector<Row> rows = {
      {"refused list",
       {.status = 400, .body = R"({"error":"term_too_long"})"},
       "บันทึกไม่ได้: คำยาวได้ไม่เกิน 64 ตัว คำที่ได้ยินผิดต้องยาว 2 ตัวขึ้นไป",
       "me/settings failed: 400 term_too_long"},
      {"offline", {.drop = true}, "ต่อเน็ตก่อนแล้วลองใหม่", "me/settings failed: network"},
      {"too often", {.status = 429, .body = "{}"}, "ลองบ่อยเกินไป รอสักครู่แล้วลองใหม่", "me/settings failed: 429 http"},
      {"service error",
       {.status = 500, .body = "oops", .content_type = "text/plain"},
       "ไม่สำเร็จ ลองใหม่",
       "me/settings failed: 500 http"},
  };
  for (const auto& row : rows) {
    logs_.clear();
    web_.push("PUT", "/api/me/settings", row.reply);
    EXPECT_EQ(invoke("save_dictionary", R"({"dictionary":[{"term":"x","heard":[]}]})"), rejected(row.text)) << row.name;
    EXPECT_EQ(warnings(row.logged), 1u) << row.name;
    // The new list must not reach the cache before the service has accepted it. Here it was
    // refused, so the old list still stands.
    EXPECT_EQ(cached(), ME_UI) << row.name;
  }
}

TEST_F(AccountCommands, SaveDictionaryRefusesAnAnswerThatOutlivedItsAccount) {
  struct Row {
    const char* name;
    // Runs while the save is held at the service, and changes the account under it.
    std::function<void(AccountCommands&)> during;
    const char* text;
    const char* cached;
  };
  // The save itself would succeed in both rows. What makes it fail is that the account it was sent
  // for is no longer the current one, and the text tells whether that account was signed out or
  // replaced.
  const std::vector<Row> rows = {
      {"signed out meanwhile", [](AccountCommands& t) { ASSERT_EQ(t.invoke("logout_device"), NUL); },
       "ออกจากระบบแล้ว กรุณาเริ่มเข้าสู่ระบบใหม่", "null"},
      {"another account adopted meanwhile",
       [](AccountCommands& t) {
         t.web_.set_me(LINKED_ME_JSON);
         ASSERT_EQ(t.invoke("link_start", R"({"email":"a@b.th"})"), NUL);
         ASSERT_TRUE(t.invoke("link_verify", R"({"email":"a@b.th","code":"123456"})").resolved);
       },
       "บัญชีเปลี่ยนระหว่างดำเนินการ กรุณาเริ่มใหม่อีกครั้ง",
       R"({"now":"2026-12-16T05:00:00Z","email":"a@b.th","dictionary":[],"min_version":"3.0.0",)"
       R"("email_verified":true})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A row may have left the linked record behind, so the service goes back to the first one
    // before the device registers.
    web_.set_me(ME_JSON);
    fresh_device();
    ASSERT_EQ(invoke("get_account"), status(ME_UI, true));
    const auto saves = web_.requests("/api/me/settings").size();
    web_.push("PUT", "/api/me/settings", {.gated = true});
    auto saving = start("save_dictionary", R"({"dictionary":[{"term":"x","heard":[]}]})");
    // The request has to be at the service before the account changes. Otherwise the save could
    // start afterwards and run under the new account.
    ASSERT_TRUE(web_.wait_for_requests("/api/me/settings", saves + 1));
    row.during(*this);
    // The held reply now arrives, later than the change of account.
    web_.open_gate();
    EXPECT_EQ(saving.get(), rejected(row.text));
    // The saved list with x is in neither expected record: the late answer did not touch the cache
    // of the new state.
    EXPECT_EQ(cached(), row.cached);
  }
}

TEST_F(AccountCommands, FeedbackChecksItsInputAndReportsFiveCodes) {
  ASSERT_TRUE(invoke("get_account").resolved);
  struct Row {
    const char* name;
    const char* kind;
    std::string id;
    // Having no reply here also sets how many requests are expected, so one field drives both the
    // set-up and the check.
    std::optional<WebReply> reply;  // none: nothing may be sent
    Answer answer;
    const char* logged;  // none: no log line
  };
  // Braces and capitals are another way to write the same UUID. The body sent and the answer must
  // both use the plain lower-case form.
  const std::string upper = "{67E55044-10B1-426F-9247-BB680E5FE0C8}";
  const Answer ok{true, std::string("\"") + ID + "\""};
  // Pages get one short code for several causes: 413 and 400 both become invalid, as does input
  // refused on this Mac. The kind and the urn prefix have to match in case, but the digits of the
  // id do not. The error text with a line break and punctuation is logged as unknown, so words
  // from the service cannot forge a log line.
  const std::vector<Row> rows = {
      {"bug, braced capitals", "bug", upper, WebReply{}, ok, nullptr},
      {"feedback, simple form", "feedback", "67E5504410B1426F9247BB680E5FE0C8", WebReply{}, ok, nullptr},
      {"urn form", "feedback", std::string("urn:uuid:") + ID, WebReply{}, ok, nullptr},
      {"kind in capitals", "Bug", ID, std::nullopt, rejected("invalid"), nullptr},
      {"other kind", "praise", ID, std::nullopt, rejected("invalid"), nullptr},
      {"35 digits", "bug", "67e5504410b1426f9247bb680e5fe0c", std::nullopt, rejected("invalid"), nullptr},
      {"upper-case urn prefix", "bug", std::string("URN:UUID:") + ID, std::nullopt, rejected("invalid"), nullptr},
      {"too large", "bug", ID, WebReply{.status = 413, .body = R"({"error":"too_large"})"}, rejected("invalid"),
       "feedback failed: too_large"},
      {"refused", "bug", ID, WebReply{.status = 400, .body = "{}"}, rejected("invalid"), "feedback failed: http"},
      {"too often", "bug", ID, WebReply{.status = 429, .body = R"({"error":"slow_down"})"}, rejected("rateLimited"),
       "feedback failed: slow_down"},
      {"server", "bug", ID, WebReply{.status = 500, .body = R"({"error":"Drop\ntable; --"})"}, rejected("server"),
       "feedback failed: unknown"},
      {"offline", "bug", ID, WebReply{.drop = true}, rejected("network"), "feedback failed: network"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    logs_.clear();
    const auto before = web_.requests("/api/support/app").size();
    // Prepared only when a request is expected. A reply left over from a refused row would answer
    // a later one.
    if (row.reply) web_.push("POST", "/api/support/app", *row.reply);
    // Spaces and line breaks surround both the email and the message. The body checked below has
    // them trimmed, with its keys in alphabetical order and the app's version added.
    const std::string args = R"({"requestId":")" + row.id + R"(","kind":")" + row.kind +
                             R"(","email":"  a@b.th\n","message":"\n มันพังตอนกดค้าง  "})";
    EXPECT_EQ(invoke("send_feedback", args), row.answer);
    const auto sent = web_.requests("/api/support/app");
    // The count comes first and ends the test if it is wrong, since the last request would then
    // belong to an earlier row.
    ASSERT_EQ(sent.size(), before + (row.reply ? 1 : 0));
    if (row.reply) {
      EXPECT_EQ(sent.back().body, std::string(R"({"app_version":"4.0.0","email":"a@b.th","kind":")") + row.kind +
                                      R"(","message":"มันพังตอนกดค้าง","request_id":")" + ID + R"("})");
    }
    if (row.logged) {
      EXPECT_EQ(warnings(row.logged), 1u);
    } else {
      // Input refused before sending and successful calls leave no line about feedback at all.
      EXPECT_FALSE(logs_.contains("feedback failed"));
    }
  }
}

TEST_F(AccountCommands, FeedbackAnswersSignedOutForEitherRefusal) {
  // The service still refuses the fresh registration's token.
  ASSERT_TRUE(invoke("get_account").resolved);
  // Two refusals are prepared because a 401 makes the device register again and repeat the request
  // once. One alone would let the second attempt through.
  web_.push("POST", "/api/support/app", {.status = 401, .body = R"({"error":"unauthorized"})"});
  web_.push("POST", "/api/support/app", {.status = 401, .body = R"({"error":"unauthorized"})"});
  const std::string args = std::string(R"({"requestId":")") + ID + R"(","kind":"bug","email":"","message":""})";
  EXPECT_EQ(invoke("send_feedback", args), rejected("signedOut"));
  // Two and not more: after the second refusal it gives up and answers signedOut. The registration
  // count next shows the new registration between the attempts.
  EXPECT_EQ(web_.requests("/api/support/app").size(), 2u);
  EXPECT_EQ(web_.registrations(), 2u);

  // Signed out on this Mac: refused without traffic.
  ASSERT_EQ(invoke("logout_device"), NUL);
  EXPECT_EQ(invoke("send_feedback", args), rejected("signedOut"));
  EXPECT_EQ(web_.requests("/api/support/app").size(), 2u);
  // The page sees the same signedOut as before, but the log names the cause, and the request count
  // has not moved.
  EXPECT_EQ(warnings("feedback failed: logged_out"), 1u);
}

}  // namespace
}  // namespace commands::account
