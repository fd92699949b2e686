/*
 * Builds the account answers as JSON text by hand, with api::Me writing its own object in place; a
 * signed-out status reads {"me":null,"online":true}.
 */
#include "commands/account/account_records.hpp"

namespace commands::account {

std::string serialize_account_status(const AccountStatus& status) {
  std::string out = "{\"me\":";
  if (status.me) {
    status.me->serialize(out);
  } else {
    out += "null";
  }
  out += ",\"online\":";
  out += status.online ? "true" : "false";
  out += '}';
  return out;
}

std::string serialize_google_result(const GoogleResult& result) {
  std::string out = "{\"me\":";
  result.me.serialize(out);
  out += ",\"attached\":";
  out += result.attached ? "true" : "false";
  out += '}';
  return out;
}

}  // namespace commands::account
