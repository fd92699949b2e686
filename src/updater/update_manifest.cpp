/*
 * Decides whether an endpoint answer offers an update and whether downloaded bytes are the package
 * it promised. read_manifest turns status and body into a manifest or nothing, and verify_package
 * later checks the package against that manifest's signature and version. The manifest itself is
 * not signed; the link to the signed data is the version named in the trusted comment.
 */
#include "updater/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "updater/error_codes.hpp"
#include "updater/minisign.hpp"
#include "utils/error_codes.hpp"

namespace updater {

namespace {

// Compares whole words split at spaces and tabs, so for version 1.2.0 the word "version=1.2.0"
// matches but "version=1.2.01" does not.
bool names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version=" + std::string(version);
  while (!comment.empty()) {
    auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    comment.remove_prefix(start);
    auto token = comment.substr(0, comment.find_first_of(" \t"));
    if (token == wanted) return true;
    comment.remove_prefix(token.size());
  }
  return false;
}

// A missing or null field gives an empty string when optional and nothing when required. A value
// of another type gives nothing in both cases, so a mistyped optional field also fails the
// manifest.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return required ? std::nullopt : std::optional<std::string>("");
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

utils::Result<std::optional<UpdateManifest>> read_manifest(int http_status, std::string_view body,
                                                           const utils::Semver& current) {
  if (http_status == 204) return std::optional<UpdateManifest>{};
  if (http_status != 200) return utils::fail(STATUS, std::to_string(http_status));

  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return utils::fail(MANIFEST, "not a JSON object");
  auto version = text_field(json, "version", true);
  auto notes = text_field(json, "notes", false);
  auto pub_date = text_field(json, "pub_date", false);
  auto url = text_field(json, "url", true);
  auto signature = text_field(json, "signature", true);
  if (!version || !notes || !pub_date || !url || !signature)
    return utils::fail(MANIFEST, "missing or mistyped field");

  auto offered = utils::parse_semver(*version);
  if (!offered) return utils::fail(MANIFEST, "version is not a semantic version");
  // This comes before the version comparison, so a bad address is an error even when the offered
  // version is not newer.
  if (!url->starts_with("https://")) return utils::fail(MANIFEST, "download address is not https");
  if (*offered <= current) {
    LOG_INFO("update {} is not newer than {}.{}.{}; ignored", *version, current.major, current.minor, current.patch);
    return std::optional<UpdateManifest>{};
  }
  return std::optional<UpdateManifest>{UpdateManifest{*version, *notes, *pub_date, *url, *signature}};
}

utils::Result<void> verify_package(std::span<const std::uint8_t> package, const UpdateManifest& manifest,
                                   std::string_view pubkey) {
  // The size limit comes first, before any work is spent on decoding and verifying.
  if (package.size() > MAX_PACKAGE_BYTES) return utils::fail(utils::TOO_LARGE, std::to_string(package.size()));
  auto key = decode_public_key(pubkey);
  if (!key) {
    LOG_WARN("update refused: the configured update key is not usable ({})", key.error().detail);
    return std::unexpected(key.error());
  }
  auto signature = decode_signature(manifest.signature);
  if (!signature) return std::unexpected(signature.error());
  auto comment = verify(package, *signature, *key);
  if (!comment) return std::unexpected(comment.error());
  // The comment may be relied on here only because verify has checked the global signature that
  // covers it.
  if (!names_version(*comment, manifest.version)) {
    return utils::fail(VERSION_MISMATCH, "the signature is for another version");
  }
  return {};
}

}  // namespace updater
