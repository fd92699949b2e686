/*
 * Turns parsed JSON into records and records back into text. Each from_value fills a local record
 * through a table of fields that pairs a key with a member and its reader, and hands the record
 * out once read_struct has succeeded, so a half-filled one never reaches the caller. The readers
 * nest: RegisterResp reads a Me, which reads its DictEntry list. The serialize methods append to
 * the caller's string, so nested pieces build up in one buffer.
 */
#include "api/records.hpp"

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"

namespace api {

namespace {

using Json = json::Value;

// Shared by the three readers, so that none of them takes a record in array form.
constexpr json::StructRules OBJECT_ONLY{.array_form = false};

utils::Result<std::vector<std::string>> read_texts(const Json& v) {
  return json::read_vec(v, json::read_string);
}

// dump adds the quotes and the escapes, so the text a"b goes out as "a\"b"; keys are written by
// hand because they need no escaping.
void append_string(std::string& out, const std::string& text) {
  out += json::dump(Json(text));
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    append_string(out, texts[i]);
  }
  out += ']';
}

}  // namespace

// The table refers to the members of entry, so entry has to exist before it.
utils::Result<DictEntry> DictEntry::from_value(const Json& value) {
  DictEntry entry;
  const std::vector<json::Field> fields = {
      json::field("term", entry.term, json::read_string),
      json::field_or_keep("heard", entry.heard, read_texts),
  };
  if (auto r = json::read_struct(value, "DictEntry", fields, OBJECT_ONLY); !r) return std::unexpected(r.error());
  return entry;
}

utils::Result<Me> Me::from_value(const Json& value) {
  Me me;
  const std::vector<json::Field> fields = {
      json::field("now", me.now, json::read_string),
      json::optional_field("email", me.email, json::read_string),
      json::field_or_keep("dictionary", me.dictionary,
                          [](const Json& v) { return json::read_vec(v, DictEntry::from_value); }),
      json::field("min_version", me.min_version, json::read_string),
      json::field_or_keep("email_verified", me.email_verified, json::read_bool),
  };
  if (auto r = json::read_struct(value, "Me", fields, OBJECT_ONLY); !r) return std::unexpected(r.error());
  return me;
}

utils::Result<RegisterResp> RegisterResp::from_value(const Json& value) {
  RegisterResp resp;
  const std::vector<json::Field> fields = {
      json::field("device_token", resp.device_token, json::read_string),
      json::field("me", resp.me, Me::from_value),
      json::field_or_keep("attached", resp.attached, json::read_bool),
  };
  if (auto r = json::read_struct(value, "RegisterResp", fields, OBJECT_ONLY); !r) return std::unexpected(r.error());
  return resp;
}

void DictEntry::serialize(std::string& out) const {
  out += "{\"term\":";
  append_string(out, term);
  out += ",\"heard\":";
  append_texts(out, heard);
  out += '}';
}

// Writes a bare member without braces or a leading comma; the caller places those, as
// Me::serialize does.
void write_dictionary_field(const std::vector<DictEntry>& dictionary, std::string& out) {
  out += "\"dictionary\":[";
  for (std::size_t i = 0; i < dictionary.size(); ++i) {
    if (i > 0) out += ',';
    dictionary[i].serialize(out);
  }
  out += ']';
}

void Me::serialize(std::string& out) const {
  out += "{\"now\":";
  append_string(out, now);
  out += ",\"email\":";
  if (email) {
    append_string(out, *email);
  } else {
    out += "null";
  }
  out += ',';
  write_dictionary_field(dictionary, out);
  out += ",\"min_version\":";
  append_string(out, min_version);
  out += ",\"email_verified\":";
  out += email_verified ? "true" : "false";
  out += '}';
}

}  // namespace api
