#pragma once
// The account records of the web service: the account (`Me`), one word-list entry
// (`DictEntry`) and the answer that hands the device a token (`RegisterResp`).
//
// Reading, from an already parsed answer: keys a record does not have are skipped,
// required keys must be there, null is accepted only for `email`, and one bad nested
// record fails the whole answer. Writing, for the UI: compact JSON in field order, an
// absent `email` as null, empty lists as [].
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace api {

struct DictEntry {
  std::string term;
  std::vector<std::string> heard;  // ways speech recognition tends to mishear the term

  static utils::Result<DictEntry> from_value(const json::Value& value);
  void serialize(std::string& out) const;
  bool operator==(const DictEntry&) const = default;
};

struct Me {
  std::string now;  // the service's clock, RFC 3339 text
  std::optional<std::string> email;
  std::vector<DictEntry> dictionary;
  std::string min_version;
  bool email_verified = false;

  static utils::Result<Me> from_value(const json::Value& value);
  // Appends the UI form of the record.
  void serialize(std::string& out) const;
  bool operator==(const Me&) const = default;
};

// Appends `"dictionary":[…]`.
void write_dictionary_field(const std::vector<DictEntry>& dictionary, std::string& out);

// Never sent to the UI; the token is a credential.
struct RegisterResp {
  std::string device_token;
  Me me;
  bool attached = false;  // sign-in answers: the e-mail address became this account's own

  static utils::Result<RegisterResp> from_value(const json::Value& value);
};

}  // namespace api
