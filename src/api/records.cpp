#include "api/records.hpp"

#include <functional>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/reader_errors.hpp"
#include "json/write.hpp"

namespace api {

namespace {

using Json = json::Value;

std::unexpected<utils::Error> read_error(std::string reason) {
  return utils::fail(std::string(json::READ_ERROR), std::move(reason));
}

std::unexpected<utils::Error> type_error(const Json& found, std::string_view expected) {
  return read_error(json::invalid_type(json::describe(found), expected));
}

// Reads each member the record knows with its reader and skips the rest; then checks
// that the required members appeared. The answer's parse already kept only the last value
// of a repeated key.
using MemberReader = std::function<utils::Result<void>(const Json&)>;

utils::Result<void> read_object(const Json& value, std::string_view record,
                                const std::map<std::string_view, MemberReader>& members,
                                std::initializer_list<std::string_view> required) {
  if (!value.is_object()) return type_error(value, json::struct_expected(record));
  for (const auto& [key, member] : value.items()) {
    const auto it = members.find(key);
    if (it == members.end()) continue;
    if (auto read = it->second(member); !read) return read;
  }
  for (const auto name : required) {
    if (!value.contains(name)) return read_error(json::missing_field(name));
  }
  return {};
}

utils::Result<void> read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return type_error(v, json::EXPECT_STRING);
  out = v.get<std::string>();
  return {};
}

utils::Result<void> read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, json::EXPECT_BOOL);
  out = v.get<bool>();
  return {};
}

utils::Result<void> read_texts(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return type_error(v, json::EXPECT_SEQUENCE);
  std::vector<std::string> items;
  for (const auto& element : v) {
    std::string text;
    if (auto r = read_text(element, text); !r) return r;
    items.push_back(std::move(text));
  }
  out = std::move(items);
  return {};
}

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

utils::Result<DictEntry> DictEntry::from_value(const Json& value) {
  DictEntry entry;
  const std::map<std::string_view, MemberReader> members = {
      {"term", [&](const Json& v) { return read_text(v, entry.term); }},
      {"heard", [&](const Json& v) { return read_texts(v, entry.heard); }},
  };
  if (auto r = read_object(value, "DictEntry", members, {"term"}); !r) return std::unexpected(r.error());
  return entry;
}

utils::Result<Me> Me::from_value(const Json& value) {
  Me me;
  const std::map<std::string_view, MemberReader> members = {
      {"now", [&](const Json& v) { return read_text(v, me.now); }},
      {"email",
       [&](const Json& v) -> utils::Result<void> {
         if (v.is_null()) {
           me.email.reset();
           return {};
         }
         std::string email;
         if (auto r = read_text(v, email); !r) return r;
         me.email = std::move(email);
         return {};
       }},
      {"dictionary",
       [&](const Json& v) -> utils::Result<void> {
         if (!v.is_array()) return type_error(v, json::EXPECT_SEQUENCE);
         std::vector<DictEntry> entries;
         for (const auto& element : v) {
           auto entry = DictEntry::from_value(element);
           if (!entry) return std::unexpected(entry.error());
           entries.push_back(std::move(*entry));
         }
         me.dictionary = std::move(entries);
         return {};
       }},
      {"min_version", [&](const Json& v) { return read_text(v, me.min_version); }},
      {"email_verified", [&](const Json& v) { return read_bool(v, me.email_verified); }},
  };
  if (auto r = read_object(value, "Me", members, {"now", "min_version"}); !r) return std::unexpected(r.error());
  return me;
}

utils::Result<RegisterResp> RegisterResp::from_value(const Json& value) {
  RegisterResp resp;
  const std::map<std::string_view, MemberReader> members = {
      {"device_token", [&](const Json& v) { return read_text(v, resp.device_token); }},
      {"me",
       [&](const Json& v) -> utils::Result<void> {
         auto me = Me::from_value(v);
         if (!me) return std::unexpected(me.error());
         resp.me = std::move(*me);
         return {};
       }},
      {"attached", [&](const Json& v) { return read_bool(v, resp.attached); }},
  };
  if (auto r = read_object(value, "RegisterResp", members, {"device_token", "me"}); !r) {
    return std::unexpected(r.error());
  }
  return resp;
}

void DictEntry::serialize(std::string& out) const {
  out += "{\"term\":";
  append_string(out, term);
  out += ",\"heard\":";
  append_texts(out, heard);
  out += '}';
}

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
