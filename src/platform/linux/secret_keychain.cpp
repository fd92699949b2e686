/*
 * Stores, looks up and deletes passwords with libsecret's blocking calls. Each method copies its
 * views into strings, because the C API needs terminated text, and passes the same schema and
 * attribute pair, so that an item written by one is found by the others. Failures come back as a
 * GError, which to_error turns into the result's error and frees.
 */
#include "platform/linux/secret_keychain.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "utils/error_codes.hpp"

namespace platform::lnx {

namespace {

const SecretSchema* schema() {
  // Static because libsecret gets a pointer to it. With SECRET_SCHEMA_NONE the schema name takes
  // part in matching, so changing it would hide the items already stored.
  static const SecretSchema SCHEMA = {"app.mirn.mac.Keychain",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &SCHEMA;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of raw; a null one gives an empty message. The text is copied before the GError
// is freed.
utils::Error to_error(std::string_view code, GError* raw) {
  ErrorPtr error(raw);
  return utils::Error(std::string(code), error ? error->message : "");
}

}  // namespace

utils::Result<std::optional<std::string>> SecretKeychain::read(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  gchar* password =
      secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  // Checked before the null test, since a failed lookup also returns null. Without an error, null
  // means no such item, which is a success with an empty optional; remove() reports NOT_FOUND
  // instead.
  if (error != nullptr) return std::unexpected(to_error(utils::UNAVAILABLE, error));
  if (password == nullptr) return std::optional<std::string>();
  std::string out(password);
  secret_password_free(password);
  return std::optional<std::string>(std::move(out));
}

utils::Result<void> SecretKeychain::write(std::string_view service, std::string_view account,
                                          std::string_view password) {
  const std::string s(service), a(account), p(password);
  const std::string label = s + " " + a;
  GError* error = nullptr;
  // An item with the same attributes is replaced, so writing twice leaves the second password. The
  // label is for display only and plays no part in lookups.
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), p.c_str(), nullptr, &error,
                                 "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(to_error(utils::UNAVAILABLE, error));
  if (!stored) return utils::fail(utils::REFUSED, "secret service did not store the item");
  return {};
}

utils::Result<void> SecretKeychain::remove(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  const gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(to_error(utils::UNAVAILABLE, error));
  if (!removed) return utils::fail(utils::NOT_FOUND, "no such item");
  return {};
}

}  // namespace platform::lnx
