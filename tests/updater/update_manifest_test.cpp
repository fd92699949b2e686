/*
 * Tests the two gates an update passes: reading the endpoint's answer into an optional offer, then
 * verifying the package against that offer and a public key. Both tests walk tables whose failing
 * rows name the expected error code, so a refusal for the wrong reason fails as well. The reading
 * test feeds hand-built JSON, while the verifying test fills in the manifest struct directly and
 * so does not depend on parsing.
 */
#include "updater/update_manifest.hpp"

#include <gtest/gtest.h>

#include "config/updater_config.hpp"
#include "support/minisign_signer.hpp"
#include "utils/base64.hpp"

namespace {

const utils::Semver CURRENT = *utils::parse_semver("4.0.0");

// Views the text's own storage without a copy, so the string behind it must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Values are pasted in without JSON escaping, so arguments must not contain quotes or backslashes.
// The default signature passes read_manifest, as the "newer" row shows, because no package is
// checked at that stage.
std::string manifest_json(std::string_view version, std::string_view url = "https://dl.example/mirn.tar",
                          std::string_view signature = "c2ln") {
  return "{\"version\":\"" + std::string(version) + "\",\"notes\":\"n\",\"pub_date\":\"2026-01-02T00:00:00Z\"," +
         "\"url\":\"" + std::string(url) + "\",\"signature\":\"" + std::string(signature) + "\"}";
}

// An error, a successful read with no offer and an offer are three separate outcomes. A 204 and a
// 200 whose version is not above 4.0.0 both succeed with an empty optional; 4.0.0-rc.1 falls there
// because semver ranks a pre-release below its release.
TEST(UpdateManifest, ReadsAnswersOfTheEndpoint) {
  struct Row {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> version;  // offered update, if any
    std::string error;                   // error code, if the read fails
  };
  const Row rows[] = {
      {"no update", 204, "", std::nullopt, ""},
      {"newer", 200, manifest_json("4.1.0"), "4.1.0", ""},
      {"same version", 200, manifest_json("4.0.0"), std::nullopt, ""},
      {"older", 200, manifest_json("3.9.9"), std::nullopt, ""},
      {"pre-release of the running version", 200, manifest_json("4.0.0-rc.1"), std::nullopt, ""},
      {"server error", 500, "", std::nullopt, "status"},
      {"not json", 200, "<html>", std::nullopt, "manifest"},
      {"version not semver", 200, manifest_json("v4.1"), std::nullopt, "manifest"},
      {"plain http download", 200, manifest_json("4.1.0", "http://dl.example/mirn.tar"), std::nullopt, "manifest"},
      {"missing signature", 200, R"({"version":"4.1.0","url":"https://dl.example/x"})", std::nullopt, "manifest"},
  };
  for (const auto& row : rows) {
    auto read = updater::read_manifest(row.status, row.body, CURRENT);
    if (!row.error.empty()) {
      ASSERT_FALSE(read) << row.name;
      EXPECT_EQ(read.error().code, row.error) << row.name;
      continue;
    }
    ASSERT_TRUE(read) << row.name << ": " << read.error().detail;
    ASSERT_EQ(read->has_value(), row.version.has_value()) << row.name;
    if (row.version) {
      EXPECT_EQ((*read)->version, *row.version) << row.name;
    }
  }
}

TEST(UpdateManifest, InstallsOnlyAPackageSignedWithTheConfiguredKeyForThatVersion) {
  test_support::MinisignSigner release_key;
  test_support::MinisignSigner other_key;
  const std::string package = "ustar archive of mirn.app";
  // The manifest's version stays 4.1.0 whatever the comment says, which lets a row pair a genuine
  // signature for 4.0.9 with an offer of 4.1.0.
  auto manifest_for = [&](const test_support::MinisignSigner& signer, std::string_view comment) {
    return updater::UpdateManifest{"4.1.0", "", "", "https://dl.example/mirn.tar",
                                   utils::base64_encode(signer.sign(package, comment))};
  };

  // This accepted case is the control: without it, the refusals below would also pass if
  // verify_package rejected everything. The version is found even with a timestamp before it.
  EXPECT_TRUE(updater::verify_package(bytes(package), manifest_for(release_key, "timestamp:5 version=4.1.0"),
                                      release_key.public_key_base64()));

  struct Row {
    const char* name;
    updater::UpdateManifest manifest;
    std::string pubkey;
    std::string error;
  };
  const Row rows[] = {
      {"other key", manifest_for(other_key, "version=4.1.0"), release_key.public_key_base64(), "key_mismatch"},
      {"signed for another version", manifest_for(release_key, "version=4.0.9"), release_key.public_key_base64(),
       "version_mismatch"},
      {"version only as a prefix", manifest_for(release_key, "version=4.1.01"), release_key.public_key_base64(),
       "version_mismatch"},
      {"shipped placeholder key", manifest_for(release_key, "version=4.1.0"), std::string(config::UPDATER_PUBKEY),
       "invalid_key"},
      {"missing signature",
       {"4.1.0", "", "", "https://dl.example/mirn.tar", ""},
       release_key.public_key_base64(),
       "invalid_signature"},
  };
  for (const auto& row : rows) {
    auto verified = updater::verify_package(bytes(package), row.manifest, row.pubkey);
    ASSERT_FALSE(verified) << row.name;
    EXPECT_EQ(verified.error().code, row.error) << row.name;
  }
}

}  // namespace
