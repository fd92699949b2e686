/*
 * Pins the values the app builds in: identity and version, the content security policy, the update
 * address and key, and the default window icon. The tests call the config functions directly and
 * share no fixture. The policy is checked as lists of sources, as the joined header text, and
 * against a JSON file from the source tree. The updater key tests touch one environment variable,
 * so each clears it and leaves nothing for the other.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/configuration.hpp"
#include "config/identity.hpp"
#include "config/security_policy.hpp"
#include "config/updater_config.hpp"
#include "config/window_icon.hpp"
#include "utils/semver.hpp"

namespace {

TEST(Configuration, IdentityAndVersion) {
  const auto& record = config::configuration();
  EXPECT_EQ(record.identifier, "app.mirn.mac");
  EXPECT_EQ(record.product_name, "mirn");
  auto version = utils::parse_semver(record.version);
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, (utils::Semver{4, 0, 0, {}, {}}));
  EXPECT_FALSE(record.asset_protocol_enabled);
  // Compares addresses, not contents: the record has to point at the very object
  // production_policy() returns, and an equal copy would fail.
  EXPECT_EQ(record.security_policy, &config::production_policy());
}

TEST(SecurityPolicy, ProductionPolicyAllowsNoInlineScriptAndNoOutsideConnection) {
  const auto& policy = config::production_policy();
  using Sources = std::vector<std::string>;
  EXPECT_EQ(policy.at("script-src"), Sources{"'self'"});
  EXPECT_EQ(policy.at("style-src"), (Sources{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(policy.at("connect-src"), (Sources{"ipc:", "http://ipc.localhost"}));
  EXPECT_EQ(policy.at("img-src"), (Sources{"'self'", "data:"}));
  for (const char* closed : {"base-uri", "form-action", "frame-ancestors", "object-src"}) {
    EXPECT_EQ(policy.at(closed), Sources{"'none'"}) << closed;
  }
}

// The page tests serve the pages under the same header; if the two drift apart, the
// page tests no longer show what the app enforces.
TEST(SecurityPolicy, PageTestsUseTheProductionHeader) {
  std::ifstream file(std::string(MIRN_SOURCE_DIR) + "/web/test/policy.json");
  ASSERT_TRUE(file);
  auto json = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  EXPECT_EQ(json.at("production").get<std::string>(), config::policy_header(config::production_policy()));
}

TEST(SecurityPolicy, HeaderTextJoinsSourcesWithSpacesAndDirectivesWithSemicolons) {
  const config::SecurityPolicy policy{{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}};
  EXPECT_EQ(config::policy_header(policy), "default-src 'self'; img-src 'self' data:");
}

TEST(UpdaterConfig, EndpointFillsItsThreePlaceholders) {
  EXPECT_EQ(config::updater_endpoint("https://api.example", "darwin", "x86_64", "4.0.0"),
            "https://api.example/api/desktop/update/darwin/x86_64/4.0.0");
  // This call uses the built-in constants, so a new VERSION has to be entered here as well.
  EXPECT_EQ(
      config::updater_endpoint("https://api.example", config::UPDATER_TARGET, config::UPDATER_ARCH, config::VERSION),
      "https://api.example/api/desktop/update/linux/x86_64/4.0.0");
}

TEST(UpdaterConfig, ShipsThePlaceholderKey) {
  EXPECT_EQ(config::UPDATER_PUBKEY.size(), 152u);
  ::unsetenv("MIRN_TEST_UPDATER_PUBKEY");
  // The variable is cleared first because a build with MIRN_TEST_HOOKS takes the key from it, and
  // a value left in the shell would win.
  EXPECT_EQ(config::updater_pubkey(), config::UPDATER_PUBKEY);
}

#ifdef MIRN_TEST_HOOKS
TEST(UpdaterConfig, TestBuildsTakeTheKeyFromTheEnvironment) {
  ::setenv("MIRN_TEST_UPDATER_PUBKEY", "dGVzdCBrZXk=", 1);
  EXPECT_EQ(config::updater_pubkey(), "dGVzdCBrZXk=");
  ::unsetenv("MIRN_TEST_UPDATER_PUBKEY");
}
#endif

TEST(WindowIcon, IsA32PixelSquareOfRgbaRowsWithClearCorners) {
  auto icon = config::default_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  // Rows run top to bottom with four bytes a pixel and alpha last, so alpha(16, 1) reads byte (1 *
  // 32 + 16) * 4 + 3 = 195, and alpha(31, 31) reads the last one, 4095.
  auto alpha = [&](int x, int y) { return icon[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 0xFF);
  EXPECT_EQ(alpha(16, 1), 0xFF);
}

}  // namespace
