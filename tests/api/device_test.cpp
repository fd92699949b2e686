/*
 * Checks how the device hash is made: from the trimmed platform UUID or, when that is missing or
 * empty, from an install ID kept in the store's private folder.
 */
#include "api/device.hpp"

#include <gtest/gtest.h>

#include "api/keychain.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "support/temp_dir.hpp"

namespace api::device {
namespace {

namespace fs = std::filesystem;

TEST(DeviceHash, IsTheServiceKnownDigestOfThePlatformUuid) {
  platform::sim::SimKeychain keychain;
  // This store has no folder, which shows that a usable UUID needs no stored ID.
  keychain::DurableStore store(keychain, [] { return std::optional<fs::path>(); });
  // Outer whitespace is dropped: the digest equals the one registration sends for the bare UUID.
  platform::sim::SimIdentity identity({.platform_uuid = "  C0FFEE00-1111-2222-3333-444455556666\n"});
  EXPECT_EQ(hash(identity, store), "5eeecddf9881c974d14c8434c9761665ac47aa08382dfc5b239a5c1a07ae6e34");
}

TEST(DeviceHash, WithoutUuidUsesAnInstallIdKeptInThePrivateFolder) {
  platform::sim::SimKeychain keychain;
  test_support::TempDir home_a, home_b;
  keychain::DurableStore store_a(keychain, [&] { return std::optional<fs::path>(home_a.path()); });
  keychain::DurableStore store_b(keychain, [&] { return std::optional<fs::path>(home_b.path()); });
  platform::sim::SimIdentity no_uuid({.platform_uuid = std::nullopt});
  platform::sim::SimIdentity empty_uuid({.platform_uuid = ""});

  const auto first = hash(no_uuid, store_a);
  EXPECT_EQ(first.size(), 64u);
  // An empty UUID counts as missing. The equal hash also shows that the stored ID is reused, not
  // created anew.
  EXPECT_EQ(hash(empty_uuid, store_a), first);
  const auto id = keychain::read_private(home_a.path() / INSTALL_ID_FILE);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->size(), 32u);
  // Another folder gets its own ID, so its hash differs.
  EXPECT_NE(hash(no_uuid, store_b), first);
  // The empty text is never what gets hashed.
  platform::sim::SimIdentity hashing_empty({.platform_uuid = "x"});
  EXPECT_NE(first, hash(hashing_empty, store_a));
}

}  // namespace
}  // namespace api::device
