/*
 * Moves buffered telemetry to the web service in passes. A pass turns waiting crash lines into
 * buffer events, takes a batch, builds its JSON and awaits the request. The outcome decides
 * whether the batch returns to the buffer, and the boolean result tells the loop whether to pause
 * before waiting again. The loop keeps no batch of its own between passes; the buffer carries the
 * events, the spans, the folder and the wake-up signal.
 */
#include "telemetry/upload.hpp"

#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "fsutil/private_read.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "utils/unicode.hpp"

namespace telemetry {

namespace {

// Far above what the crash hook ever writes (it stops near 1 KiB).
constexpr std::size_t CRASH_READ_LIMIT = 64 * 1024;

json::Value span_json(const Span& s) {
  json::Value out{{"session_id", s.session_id}};
  // A mark of 0 is still written, since the test is for presence and not for value.
  auto mark = [&out](const char* key, const std::optional<std::uint64_t>& v) {
    if (v) out[key] = *v;
  };
  mark("audio_ms", s.audio_ms);
  mark("t_first_sample", s.t_first_sample);
  mark("t_ws_open", s.t_ws_open);
  mark("t_fin", s.t_fin);
  mark("t_polish", s.t_polish);
  mark("t_receipt", s.t_receipt);
  mark("e2e_release_ms", s.e2e_release_ms);
  return out;
}

json::Value body_value(const Batch& batch, std::string_view app_version) {
  json::Value spans = json::Value::array();
  for (const auto& s : batch.spans) spans.push_back(span_json(s));
  json::Value events = json::Value::array();
  for (const auto& stamped : batch.events) {
    auto e = to_json(stamped.event);
    e["at"] = stamped.at.view();
    events.push_back(std::move(e));
  }
  return json::Value{{"app_version", app_version}, {"events", std::move(events)}, {"spans", std::move(spans)}};
}

// "<hash> <version>" split at the first space, both halves trimmed and checked.
std::optional<Crash> crash_line(std::string_view line) {
  // The file is split at '\n', so a line ending in CRLF still carries its '\r' here.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!utils::is_valid_utf8(line)) return std::nullopt;
  // For "ab12 4.0.0" the space is at 4, giving the halves "ab12" and "4.0.0".
  auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto hash = utils::trim(line.substr(0, space));
  auto version = utils::trim(line.substr(space + 1));
  if (!is_token(hash) || !is_token(version)) return std::nullopt;
  return Crash{std::string(hash), std::string(version)};
}

bool is_cancellation(const boost::system::system_error& e) {
  return e.code() == boost::asio::error::operation_aborted;
}

}  // namespace

std::string body(const Batch& batch, std::string_view app_version) {
  return json::dump(body_value(batch, app_version));
}

void take_crash_file(Buffer& buffer) {
  auto dir = buffer.dir();
  if (!dir) return;
  auto path = *dir / "telemetry.crash";
  auto bytes = fsutil::read_private(path, CRASH_READ_LIMIT);
  if (!bytes) return;
  (void)::unlink(path.c_str());
  // The views point into bytes, which has to outlive the loop; the file itself is already
  // unlinked.
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    // A last line without a newline has end at npos; substr takes it whole and the empty rest ends
    // the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (auto crash = crash_line(line)) buffer.event(std::move(*crash));
  }
}

runtime::Task<bool> upload_pass(Buffer& buffer, const UploadDeps& deps) {
  take_crash_file(buffer);
  auto batch = buffer.take(BATCH_MAX);
  if (batch.empty()) co_return false;
  if (!deps.web_service) {
    // A run without a web-service client (start-up tests) keeps its events.
    buffer.put_back(std::move(batch));
    co_return false;
  }
  // The body is built from a const reference, so batch is still whole if put_back needs it.
  std::optional<json::Value> payload = body_value(batch, deps.app_version);
  api::Api& api = deps.web_service();
  std::string path = "/api/telemetry";
  auto sent = co_await api.request_json(std::move(path), std::move(payload),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(UPLOAD_TIMEOUT));
  if (sent) co_return false;
  const auto& error = sent.error();
  const auto* http = error.http_error();
  // A network failure or a 500 is retried; a 404, or a 503 with "not_configured", is not, and its
  // batch is dropped.
  bool passing = error.is_network() || (http->status >= 500 && !error.is(503, "not_configured"));
  if (passing) {
    buffer.put_back(std::move(batch));
    co_return true;
  }
  LOG_WARN("telemetry batch dropped: {}", error);
  co_return false;
}

runtime::Task<void> upload_loop(Buffer& buffer, UploadDeps deps) {
  for (;;) {
    auto woken = runtime::notified(buffer.flush());
    (void)co_await runtime::with_timeout(std::move(woken), UPLOAD_PERIOD, deps.clock);
    bool retry = false;
    try {
      retry = co_await upload_pass(buffer, deps);
    } catch (const boost::system::system_error& e) {
      // Cancellation has to leave the loop, or an aborted task would go on passing; the other
      // exceptions caught here are logged and the loop continues.
      if (is_cancellation(e)) throw;
      LOG_WARN("telemetry pass failed: {}", e.what());
    } catch (const std::exception& e) {
      LOG_WARN("telemetry pass failed: {}", e.what());
    }
    // The pause after a retry does not end early on the wake-up signal.
    if (retry) co_await runtime::sleep(deps.clock, UPLOAD_PERIOD);
  }
}

}  // namespace telemetry
