/*
 * Runs the Google sign-in as one coroutine: it makes a PKCE pair, binds a loopback listener, asks
 * the service for an address, opens the browser, waits for the redirect and trades its code for an
 * account. google::FLOW is the shared counter behind cancelling. A new sign-in or a cancel raises
 * it, and a running one compares its own number after the start call and after the wait. A sign-in
 * that has been overtaken ends with an empty text, so the page shows nothing.
 */
#include "commands/account/google_commands.hpp"

#include <chrono>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/account/account_records.hpp"
#include "commands/account/error_messages.hpp"
#include "commands/account/texts.hpp"
#include "google/flow.hpp"
#include "google/loopback.hpp"
#include "google/pkce.hpp"
#include "google/url.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"
#include "runtime/async.hpp"

namespace commands::account {
namespace {

using namespace std::chrono_literals;
using google::WaitOutcome;
// The JSON answer, or the text the page shows (empty: cancelled or declined, show nothing).
using Answer = std::expected<std::string, std::string>;

constexpr auto START_TIMEOUT = 10s;
constexpr auto VERIFY_TIMEOUT = 25s;
// Bounds the user's time in the browser, five minutes; the two limits above each cover a single
// service call.
constexpr auto WAIT_LIMIT = 300s;

Answer refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// Service failures are logged with the step they broke, but the page gets the text of the "google"
// rules whatever the step was.
Answer refuse(const api::ApiError& error, std::string_view step) {
  LOG_WARN("google sign-in: {} failed: {}", step, error);
  return std::unexpected(account_error_message(error, "google"));
}

// True once a later sign-in or a cancel has raised the counter: run 5 has been overtaken when FLOW
// reads 6.
bool moved_on(std::uint64_t flow) { return google::FLOW.load() != flow; }

api::Api& client(const GoogleCommandDeps& d) {
  return d.api();
}

// The sign-in address of the start answer, when it may go to the browser.
std::optional<std::string> sign_in_url(const json::Value& answer) {
  // Anything but an object with a string "url" that google_url_ok accepts yields nothing, and the
  // browser is then not opened.
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("url");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  auto url = it->get<std::string>();
  if (!google::google_url_ok(url)) return std::nullopt;
  return url;
}

// Opening runs on a blocking thread so that it does not hold up the runtime. The job owns the
// address but only refers to d.
runtime::Task<platform::PResult<void>> open_browser(const GoogleCommandDeps& d, std::string url) {
  auto job = [&d, url = std::move(url)] { return d.opener.open(url); };
  co_return co_await runtime::spawn_blocking(d.rt, std::move(job));
}

runtime::Task<WaitOutcome> wait_for_redirect(const GoogleCommandDeps& d, google::LoopbackListener listener,
                                             std::uint64_t flow) {
  // The lambda is mutable because it moves its captured listener out, which also means it can do
  // its work only once.
  auto job = [&d, flow, listener = std::move(listener)]() mutable {
    return google::wait_code(std::move(listener), flow, WAIT_LIMIT, d.clock);
  };
  // An exception that escaped from here would pass through sign_in and skip both answers in
  // answer_sign_in.
  try {
    co_return co_await runtime::spawn_blocking(d.rt, std::move(job));
  } catch (const std::exception& e) {
    LOG_WARN("google sign-in: loopback wait failed: {}", e.what());
  }
  co_return WaitOutcome{};
}

// From the redirect's code to the adopted account.
runtime::Task<Answer> verify(api::Api& api, const std::string& code, bool link_only,
                             const std::string& verifier) {
  // The token sent and the generation given to adopt come from the same snapshot, so the answer is
  // adopted against the registration it was requested under.
  auto snapshot = co_await api.registered_snapshot(true);
  if (!snapshot) co_return refuse(snapshot.error(), "sign-in snapshot");
  json::Value body = {{"code", code}, {"link_only", link_only}, {"verifier", verifier}};
  auto verified = co_await api.send("POST", "/api/device/google/verify", snapshot->token, VERIFY_TIMEOUT,
                                      api::json_body(std::move(body)));
  if (!verified) co_return refuse(verified.error(), "verify");
  auto adopted = api.adopt(*verified, snapshot->generation);
  if (!adopted) co_return refuse(adopted.error(), "adoption");
  LOG_INFO("google sign-in: signed in (attached: {})", adopted->attached);
  co_return serialize_google_result(GoogleResult{.me = adopted->me, .attached = adopted->attached});
}

runtime::Task<Answer> sign_in(const GoogleCommandDeps& d, bool link_only) {
  // Abandons any sign-in still running: it gives up at its next look at the counter.
  const std::uint64_t flow = google::FLOW.fetch_add(1) + 1;
  // fetch_add returns the count from before the raise, hence the + 1 above: if the counter was 4,
  // this run is number 5.
  auto pkce = google::pkce();
  if (!pkce) {
    LOG_ERROR("google sign-in: no PKCE pair: {}", pkce.error().code);
    co_return refuse(texts::FAILED);
  }
  // Bound before the start request because the request carries the port, and the redirect needs a
  // listener already in place.
  auto listener = google::LoopbackListener::bind();
  if (!listener) {
    LOG_ERROR("google sign-in: loopback listener: {} ({})", listener.error().code, listener.error().detail);
    co_return refuse(texts::FAILED);
  }

  api::Api& api = client(d);
  const std::uint64_t generation = api.begin_sign_in();
  json::Value start_body = {{"challenge", pkce->challenge}, {"port", listener->port()}};
  auto started = co_await api.send_registered("POST", "/api/device/google/start", std::move(start_body),
                                                START_TIMEOUT, generation, true);
  if (!started) co_return refuse(started.error(), "start");
  auto url = sign_in_url(*started);
  if (!url) {
    LOG_WARN("google sign-in: the start answer has no usable https address");
    // An unusable address is worded like a lost connection: with no HTTP part and the "google"
    // operation, the table ends at its offline text.
    co_return std::unexpected(account_error_message(api::ApiError::network(), "google"));
  }
  // A cancel that came during the start request must stop the run before a browser page opens.
  if (moved_on(flow)) co_return refuse("");

  if (auto opened = co_await open_browser(d, std::move(*url)); !opened) {
    LOG_WARN("google sign-in: browser not opened: {} ({})", opened.error().code, opened.error().detail);
    co_return refuse(BROWSER_FAILED);
  }
  const auto outcome = co_await wait_for_redirect(d, std::move(*listener), flow);
  // Stands before the cancel check, so a browser that came back brings the window forward even for
  // an abandoned sign-in.
  if (outcome.kind != WaitOutcome::Kind::Nothing) d.show_main_window();
  // Checked before the outcome is read, so a cancelled run ends silently and not with the time-out
  // text.
  if (moved_on(flow)) {
    LOG_INFO("google sign-in: cancelled");
    co_return refuse("");
  }
  switch (outcome.kind) {
    case WaitOutcome::Kind::Nothing:
      co_return refuse(texts::GOOGLE_TIMED_OUT);
    case WaitOutcome::Kind::NoCode:
      LOG_INFO("google sign-in: the browser came back without a code");
      co_return refuse("");
    case WaitOutcome::Kind::Code:
      break;
  }
  (void)d.emit(GOOGLE_CODE_EVENT, "null");
  // The counter is not looked at after this point, so a later cancel does not stop the exchange.
  // The code and verifier are passed by reference and stay alive in this frame while it is
  // awaited.
  co_return co_await verify(api, outcome.code, link_only, pkce->verifier);
}

runtime::Task<void> answer_sign_in(const GoogleCommandDeps& d, bool link_only, bridge::Call call) {
  const auto answer = co_await sign_in(d, link_only);
  if (answer) {
    call.resolve_json(*answer);
  } else {
    call.reject_text(answer.error());
  }
}

}  // namespace

void install_google_handlers(bridge::Dispatcher& dispatcher, const GoogleCommandDeps& deps) {
  // The handler's capture refers to the caller's object, not to a local, so deps must outlive the
  // dispatcher and any sign-in still running.
  const GoogleCommandDeps& d = deps;
  dispatcher.set(bridge::CommandId::google_sign_in, [&d](bridge::Call call) {
    auto link_only = call.arg("linkOnly", json::read_bool);
    if (!link_only) return call.reject(link_only.error());
    runtime::spawn(d.rt, answer_sign_in(d, *link_only, call), "google_sign_in");
  });
  // Only raises the counter and answers its own call; the waiting google_sign_in call is settled
  // by its own task. With no sign-in running nothing is lost, as the next one takes a fresh
  // number.
  dispatcher.set(bridge::CommandId::google_cancel, [](bridge::Call call) {
    google::FLOW.fetch_add(1);
    LOG_INFO("google sign-in: cancel requested");
    call.resolve_null();
  });
}

}  // namespace commands::account
