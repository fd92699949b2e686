/*
 * Turns the dictation requests into JSON bodies, reads the answers back into records, and builds
 * the path of a batch upload. The answers share one route: read_record creates an empty record,
 * binds a list of fields to it and lets the JSON reader fill it or fail as a whole. For an upload,
 * the encoded query is built first and then joined to the granted address, which must pass a check
 * of its text and a comparison of parsed URLs. The functions keep no state between calls.
 */
#include "api/dictation_records.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "api/error_codes.hpp"
#include "json/read.hpp"
#include "json/reader_errors.hpp"
#include "json/write.hpp"

namespace api {

namespace {

using Json = json::Value;

constexpr json::StructRules OBJECT_ONLY{.array_form = false};

// Checks only that the value is an object, then keeps it as JSON text; what the object contains is
// not examined here.
utils::Result<std::string> read_config(const Json& v) {
  if (!v.is_object()) {
    return utils::fail(std::string(json::READ_ERROR), json::invalid_type(json::describe(v), json::EXPECT_MAP));
  }
  return json::dump(v);
}

// An absent value leaves the key out, while a present but empty text is still sent. string_or_null
// is the counterpart for keys that must appear either way.
void put_optional(Json& object, std::string_view key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

// A record of an answer; `make_fields` gives the fields that fill the record it is handed.
template <typename T, typename MakeFields>
utils::Result<T> read_record(const Json& value, std::string_view name, MakeFields make_fields) {
  // The fields write into this very object, so it has to exist before they are made and stay in
  // place until the read ends. After a failure the partly filled record is discarded.
  T record;
  if (auto read = json::read_struct(value, name, make_fields(record), OBJECT_ONLY); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

Json string_or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The ranges are spelled out so that the result does not depend on the locale. Separators such as
// "&", "=" and "/", the "%" sign and bytes from 0x80 up all count as reserved.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_encoded(std::string& out, std::string_view text) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift below would index
    // before the start of DIGITS.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // The high four bits give the first digit and the low four the second: "/" is 0x2F, so 2 and
      // 15 yield "%2F". A "%" already in the text becomes "%25".
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    }
  }
}

// The lead and the "=" are written raw because they structure the query; encoding key and value
// keeps their own "&" or "=" from being taken for separators.
void append_pair(std::string& out, char lead, std::string_view key, std::string_view value) {
  out += lead;
  append_encoded(out, key);
  out += '=';
  append_encoded(out, value);
}

// The path is appended directly to the origin, so without the leading "/" its first characters
// could extend the host name or port. An empty path fails the same test.
bool plain_path(std::string_view path) {
  if (!path.starts_with('/') || path.starts_with("//")) return false;
  return std::ranges::none_of(path, [](char ch) {
    // The unsigned value lets bytes from 0x80 up pass; as negative chars they would fall under the
    // 0x20 limit and be refused.
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f || c == '\\';
  });
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Scheme, host and port of an absolute URL, or nothing when it does not parse or names a
// user.
std::optional<std::string> authority(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* user = nullptr;
  // "No user" is the one accepted outcome; a user name that is found, or any other error, rejects
  // the URL.
  if (curl_url_get(handle.get(), CURLUPART_USER, &user, 0) != CURLUE_NO_USER) {
    curl_free(user);
    return std::nullopt;
  }
  std::string out;
  for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(handle.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
    out += text;
    // The separator keeps the parts distinct: without it host "a1" with port 443 and host "a" with
    // port 1443 would read alike.
    out += '\n';
    curl_free(text);
  }
  return out;
}

}  // namespace

json::Value session_body(const SessionReq& req) {
  Json body = Json::object();
  body["session_id"] = req.session_id;
  body["retry_of"] = string_or_null(req.retry_of);
  body["operation_id"] = string_or_null(req.operation_id);
  if (req.accepts_chunks) body["accepts_chunks"] = true;
  return body;
}

utils::Result<SttSession> read_stt_session(const json::Value& value) {
  return read_record<SttSession>(value, "SttSession", [](SttSession& s) {
    return std::vector<json::Field>{
        json::field_or_keep("transport", s.transport, json::read_string),
        json::field("session_id", s.session_id, json::read_string),
        json::field_or_keep("ws_url", s.ws_url, json::read_string),
        json::field_or_keep("api_key", s.api_key, json::read_string),
        json::field("max_seconds", s.max_seconds, json::read_u32),
        json::field_or_keep("upload_url", s.upload_url, json::read_string),
        json::field_or_keep("max_bytes", s.max_bytes, json::read_u64),
        json::field_or_keep("retried", s.retried, json::read_bool),
        json::optional_field("chunk_seconds", s.chunk_seconds, json::read_u32),
        json::field_or_keep("stt_config", s.stt_config, read_config),
    };
  });
}

json::Value polish_body(const PolishReq& req) {
  Json body = Json::object();
  body["session_id"] = req.session_id;
  body["raw_text"] = req.raw_text;
  body["app_bundle_id"] = req.app_bundle_id;
  // A recording of 720000 ms is reported as 600000; shorter ones go out unchanged.
  body["audio_ms"] = std::min(req.audio_ms, AUDIO_MS_CAP);
  body["stt_partial"] = req.stt_partial;
  put_optional(body, "mode", req.mode);
  put_optional(body, "selected_text", req.selected_text);
  put_optional(body, "context_before", req.context_before);
  put_optional(body, "polish_level", req.polish_level);
  return body;
}

utils::Result<PolishResp> PolishResp::from_value(const json::Value& value) {
  return read_record<PolishResp>(value, "PolishResp", [](PolishResp& r) {
    return std::vector<json::Field>{
        json::field("text", r.text, json::read_string),
        json::optional_field("mode", r.mode, json::read_string),
        json::field("polished", r.polished, json::read_bool),
        json::optional_field("fallback_reason", r.fallback_reason, json::read_string),
    };
  });
}

utils::Result<BatchResp> BatchResp::from_value(const json::Value& value) {
  return read_record<BatchResp>(value, "BatchResp", [](BatchResp& r) {
    return std::vector<json::Field>{
        json::field("raw_text", r.raw_text, json::read_string),
        json::field("audio_ms", r.audio_ms, json::read_u64),
        json::optional_field("session_id", r.session_id, json::read_string),
    };
  });
}

json::Value settle_body(std::string_view session_id, std::uint64_t audio_ms, std::string_view reason) {
  Json body = Json::object();
  body["session_id"] = std::string(session_id);
  body["audio_ms"] = std::min(audio_ms, AUDIO_MS_CAP);
  body["reason"] = std::string(reason);
  return body;
}

// The session id comes first because it is always there and can carry the "?". Session "a b" with
// operation "x/1" gives "?session_id=a%20b&operation_id=x%2F1"; extra pairs follow in their given
// order, repeated keys included.
std::string upload_query(std::string_view session_id, const std::optional<std::string>& operation_id,
                         const std::optional<std::string>& retry_of, const std::vector<QueryPair>& extra) {
  std::string out;
  append_pair(out, '?', "session_id", session_id);
  if (operation_id) append_pair(out, '&', "operation_id", *operation_id);
  if (retry_of) append_pair(out, '&', "retry_of", *retry_of);
  for (const auto& pair : extra) append_pair(out, '&', pair.key, pair.value);
  return out;
}

utils::Result<std::string> upload_request_path(std::string_view origin, std::string_view upload_url,
                                               std::string_view query) {
  if (!plain_path(upload_url)) return utils::fail(UPLOAD_URL, "upload address is not a path");
  std::string path = std::string(upload_url) + std::string(query);
  // The origin is parsed alone and again with the path attached, and both must name the same
  // place. An origin that does not parse fails too, whatever the path. Only the path is returned,
  // without the origin.
  const auto own = authority(std::string(origin));
  const auto joined = authority(std::string(origin) + path);
  if (!own || !joined || *own != *joined) {
    return utils::fail(UPLOAD_URL, "upload address leaves the service origin");
  }
  return path;
}

}  // namespace api
