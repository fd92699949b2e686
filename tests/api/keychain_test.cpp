/*
 * Drives the device token's storage against a simulated keychain and a temporary home folder, and
 * checks three things after a call: what it returned, what lies on disk and in the keychain, and
 * what was logged. The fixture builds a store from that keychain and a callback that yields the
 * private folder or nothing, so a test can switch failures on and off while one store stays in
 * use. Saving, loading and signing out are free functions that take this store, and calling load
 * again on it plays the next start. A separate test at the end pins the texts of the API error
 * codes.
 */
#include "api/keychain.hpp"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "api/error_codes.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "support/temp_dir.hpp"

namespace api::keychain {
namespace {

namespace fs = std::filesystem;

const std::string TOKEN = "tok_0123456789abcdef";

// Creates the parent folders first, so a test can plant a copy before the store has made its
// folder. An existing file is truncated, and binary mode keeps the bytes exact.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that does not open gives nullopt, which keeps a missing copy apart from an empty one.
std::optional<std::string> file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CredentialStore : public ::testing::Test {
 protected:
  // Computes the path without creating the folder, so a fresh test starts with no private folder
  // at all.
  fs::path dir() const { return home_.path() / "Library/Application Support/app.mirn.mac"; }
  // The callback captures the fixture and reads has_home_ at each call, so a test may flip the
  // flag after the store is built. The store must not outlive the fixture.
  DurableStore store() {
    return DurableStore(keychain_, [this]() -> std::optional<fs::path> {
      if (!has_home_) return std::nullopt;
      return dir();
    });
  }
  // Looks into the simulated keychain without going through the store, so a check does not depend
  // on the code it is checking.
  std::optional<std::string> item() const { return keychain_.peek(std::string(SERVICE), std::string(ACCOUNT)); }

  test_support::TempDir home_;
  bool has_home_ = true;
  platform::sim::SimKeychain keychain_;
  logging::CaptureSink logs_;
};

TEST_F(CredentialStore, PrivateReadAcceptsOnlyARegularFileOfTheTokenForm) {
  struct Row {
    const char* name;
    std::string bytes;
    bool reads;
  };
  // The length limit is inclusive: 4096 bytes read, 4097 do not. A line break at the end is
  // refused and not trimmed, so a file edited by hand that gained one no longer counts as a token.
  const Row rows[] = {
      {"token", TOKEN, true},
      {"trailing line break", TOKEN + "\n", false},
      {"inner space", "tok en", false},
      {"empty", "", false},
      {"4096 bytes", std::string(4096, 'a'), true},
      {"4097 bytes", std::string(4097, 'a'), false},
      {"control byte", "tok\x01", false},
  };
  for (const auto& row : rows) {
    const auto path = dir() / "device_token";
    write_file(path, row.bytes);
    EXPECT_EQ(read_private(path).has_value(), row.reads) << row.name;
  }
  // The target holds a valid token, so the refusal can come only from the path being a symbolic
  // link.
  const auto target = dir() / "target";
  write_file(target, TOKEN);
  const auto link = dir() / "link";
  fs::create_symlink(target, link);
  EXPECT_FALSE(read_private(link).has_value());
  EXPECT_FALSE(read_private(dir() / "missing").has_value());
}

TEST_F(CredentialStore, PrivateWriteIsVerifiedAndPrivate) {
  const auto path = dir() / "device_token";
  ASSERT_TRUE(write_private(path, TOKEN).has_value());
  EXPECT_EQ(file_text(path), TOKEN);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 keeps the set-id and sticky bits too, so the comparison fails on any extra bit
  // and not just on group or other access.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Nothing but the target is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);

  // Three refusals with different causes: bytes that are no token, a path that is not absolute,
  // and a destination that is a link. Had the last write followed the link, the file behind it
  // would now hold "other"; the final check rules that out.
  EXPECT_FALSE(write_private(path, "has space").has_value());
  EXPECT_FALSE(write_private("relative/device_token", TOKEN).has_value());
  const auto link = dir() / "link";
  fs::create_symlink(path, link);
  EXPECT_FALSE(write_private(link, "other").has_value());
  EXPECT_EQ(file_text(path), TOKEN);
}

TEST_F(CredentialStore, SaveGoesToTheKeychainAndClearsTheFileCopies) {
  auto s = store();
  // An older token is planted in the recovery file. If it survived the save, a later load that
  // finds no usable keychain item could bring it back.
  write_file(dir() / "device_token", "old_token");
  ASSERT_TRUE(save(s, TOKEN).has_value());
  EXPECT_EQ(item(), TOKEN);
  EXPECT_FALSE(fs::exists(dir() / "device_token"));
  EXPECT_FALSE(fs::exists(dir() / "device_token.pending"));
  EXPECT_TRUE(logs_.records().empty());
}

TEST_F(CredentialStore, RefusingKeychainEndsWithTheRecoveryFileAndTheNextStartKeepsIt) {
  keychain_.set_refuse_write(true);
  auto s = store();
  // The save still succeeds, because a verified private file counts as stored. It is the pending
  // name that holds the token, not device_token.
  ASSERT_TRUE(save(s, TOKEN).has_value());
  EXPECT_EQ(logs_.count("credential saved in verified private recovery file"), 1u);
  EXPECT_EQ(file_text(dir() / "device_token.pending"), TOKEN);
  EXPECT_FALSE(item().has_value());

  // The keychain still refuses, so this load cannot move the token there. It has to return the
  // pending token and leave the file, which is the sole copy at this point.
  const auto loaded = load(s);
  EXPECT_EQ(loaded.token, TOKEN);
  EXPECT_FALSE(loaded.logged_out);
  EXPECT_EQ(file_text(dir() / "device_token.pending"), TOKEN);
}

TEST_F(CredentialStore, NoVerifiedCopyFailsTheSave) {
  keychain_.set_refuse_write(true);
  // With the keychain refusing and no folder for a recovery file, there is nowhere left to store
  // the token, so save must return an error. A load in this state answers logged out and gives no
  // token.
  has_home_ = false;
  auto s = store();
  EXPECT_FALSE(save(s, TOKEN).has_value());
  EXPECT_EQ(logs_.count("credential persistence not verified; retaining pending token in memory"), 1u);
  EXPECT_EQ(load(s).logged_out, true);
  EXPECT_FALSE(load(s).token.has_value());
}

TEST_F(CredentialStore, KeychainThatAnswersAnotherValueIsNotTrusted) {
  // A keychain write counts only if the item then reads back as the token just given. Here another
  // value comes back, so persist goes on to the recovery file and reports that as the place it
  // ended.
  keychain_.set_other_value("someone_else");
  auto s = store();
  EXPECT_EQ(persist(s, TOKEN), Persisted::RecoveryFile);
}

TEST_F(CredentialStore, LoggedOutMarkerWinsOverEveryStoredToken) {
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), TOKEN);
  write_file(dir() / "device_token.pending", TOKEN);
  // The same text that logout writes. Two valid tokens lie beside it, so load would have something
  // to return if it did not honour the marker.
  write_file(dir() / "device_token.logged-out", "logged_out_v1");
  auto s = store();
  const auto loaded = load(s);
  EXPECT_TRUE(loaded.logged_out);
  EXPECT_FALSE(loaded.token.has_value());
}

TEST_F(CredentialStore, StartUpLoadPrefersPendingThenKeychainThenRecoveryFile) {
  auto s = store();
  // An empty store gives no token yet is not logged out; that flag is kept for an explicit
  // sign-out.
  EXPECT_EQ(load(s).token, std::nullopt);
  EXPECT_FALSE(load(s).logged_out);

  write_file(dir() / "device_token", "from_file");
  EXPECT_EQ(load(s).token, "from_file");

  // Without this mark the next load treats the keychain item as not yet re-created for this
  // install, so the order of sources is tested together with that step.
  fs::remove(dir() / "keychain_owner_v1");
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), "from_keychain");
  EXPECT_EQ(load(s).token, "from_keychain");

  // The space makes the item unusable as a token, so load moves on to the recovery file. That file
  // is written again here because the earlier loads may have cleared it.
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), "bad token");
  write_file(dir() / "device_token", "from_file");
  EXPECT_EQ(load(s).token, "from_file");

  // All three places now hold something, and the pending copy wins.
  write_file(dir() / "device_token.pending", "from_pending");
  EXPECT_EQ(load(s).token, "from_pending");
  // The pending copy is saved again at start: it reaches the keychain.
  EXPECT_EQ(item(), "from_pending");
  EXPECT_FALSE(fs::exists(dir() / "device_token.pending"));
}

// A copy that is there but holds no token still reads as none, and the log names the
// copy without a byte of what it held.
TEST_F(CredentialStore, DamagedCopiesAreNamedInTheLogNeverShown) {
  struct Row {
    const char* name;
    std::function<void()> damage;
    std::string named;
  };
  // Serves two purposes: the space makes it fail the token form, and the word "secret" is what the
  // log search below looks for. The overlong copy is made of the letter s for the same reason,
  // matched by "sss".
  const std::string secretish = "tok secret-part";
  const Row rows[] = {
      {"pending copy with a space", [&] { write_file(dir() / "device_token.pending", secretish); },
       (dir() / "device_token.pending").string()},
      {"recovery copy too long", [&] { write_file(dir() / "device_token", std::string(5000, 's')); },
       (dir() / "device_token").string()},
      {"recovery copy is a folder", [&] { fs::create_directories(dir() / "device_token"); },
       (dir() / "device_token").string()},
      {"keychain item", [&] { keychain_.put(std::string(SERVICE), std::string(ACCOUNT), secretish); },
       "keychain item app.mirn.mac/device_token"},
  };
  for (const auto& row : rows) {
    // Every row starts from an empty folder and keychain, so the single warning expected below
    // belongs to the damage just done. The log is cleared after the damage, which leaves the
    // records of load alone.
    fs::remove_all(dir());
    (void)keychain_.remove(std::string(SERVICE), std::string(ACCOUNT));
    row.damage();
    logs_.clear();
    auto s = store();
    EXPECT_EQ(load(s).token, std::nullopt) << row.name;
    std::vector<std::string> warnings;
    // The search for leaked bytes covers records of every level, while just the warnings are
    // counted.
    for (const auto& r : logs_.records()) {
      if (r.level == logging::Level::Warn) warnings.push_back(r.message);
      EXPECT_EQ(r.message.find("secret"), std::string::npos) << row.name << ": " << r.message;
      EXPECT_EQ(r.message.find("sss"), std::string::npos) << row.name << ": " << r.message;
    }
    ASSERT_EQ(warnings.size(), 1u) << row.name;
    EXPECT_NE(warnings[0].find(row.named), std::string::npos) << row.name << ": " << warnings[0];
  }
  // Missing copies are the ordinary signed-out start: nothing to say.
  fs::remove_all(dir());
  (void)keychain_.remove(std::string(SERVICE), std::string(ACCOUNT));
  logs_.clear();
  auto s = store();
  EXPECT_EQ(load(s).token, std::nullopt);
  EXPECT_EQ(logs_.count("device token copy"), 0u);
}

TEST_F(CredentialStore, ItemIsRecreatedOncePerInstall) {
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), TOKEN);
  auto s = store();
  EXPECT_EQ(load(s).token, TOKEN);
  EXPECT_EQ(file_text(dir() / "keychain_owner_v1"), "1");
  EXPECT_EQ(logs_.count("keychain item re-created by this signed build"), 1u);
  EXPECT_FALSE(fs::exists(dir() / "device_token"));
  EXPECT_EQ(item(), TOKEN);

  // Counted after the first load, so the calls of the re-creation are already in the baseline. The
  // mark file now holds "1"; a second re-creation would add its delete and write to the one read.
  const auto calls_before = keychain_.calls().size();
  EXPECT_EQ(load(s).token, TOKEN);
  EXPECT_EQ(keychain_.calls().size(), calls_before + 1);  // the one read of the load itself
}

TEST_F(CredentialStore, RefusedDeleteLeavesTheItemAndIsNotRetried) {
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), TOKEN);
  keychain_.set_refuse_delete(true);
  auto s = store();
  EXPECT_EQ(load(s).token, TOKEN);
  // The mark is written even though nothing was re-created, and its different text records why.
  EXPECT_EQ(file_text(dir() / "keychain_owner_v1"), "refused");
  EXPECT_EQ(logs_.count("keychain item could not be re-created (delete refused); left as it was"), 1u);
  EXPECT_FALSE(fs::exists(dir() / "device_token"));
  EXPECT_EQ(item(), TOKEN);

  // Deletes would work again from here, but the mark still says "refused" after another load,
  // which shows that the mark stops further attempts.
  keychain_.set_refuse_delete(false);
  EXPECT_EQ(load(s).token, TOKEN);
  EXPECT_EQ(file_text(dir() / "keychain_owner_v1"), "refused");
}

TEST_F(CredentialStore, RecreationThatDoesNotVerifyKeepsTheFileAndTriesAgainNextStart) {
  write_file(dir() / "device_token", TOKEN);
  keychain_.set_refuse_write(true);
  auto s = store();
  EXPECT_EQ(load(s).token, TOKEN);
  EXPECT_EQ(logs_.count("keychain re-create not verified; token kept in private file"), 1u);
  EXPECT_EQ(file_text(dir() / "device_token"), TOKEN);
  // No mark is left after a failed write, unlike after a refused delete, so the next start tries
  // again.
  EXPECT_FALSE(fs::exists(dir() / "keychain_owner_v1"));
}

TEST_F(CredentialStore, SignOutWritesTheMarkerAndErasesEveryCopy) {
  auto s = store();
  ASSERT_TRUE(save(s, TOKEN).has_value());
  // Planted after the save, which would have cleared it, so that logout has both a file and a
  // keychain item to erase.
  write_file(dir() / "device_token", TOKEN);
  EXPECT_EQ(logout(s), LogoutResult::Done);
  EXPECT_EQ(file_text(dir() / "device_token.logged-out"), "logged_out_v1");
  EXPECT_FALSE(fs::exists(dir() / "device_token"));
  EXPECT_FALSE(item().has_value());
  EXPECT_TRUE(load(s).logged_out);

  // Takes away the marker and nothing else: the erased token does not return, and load merely
  // stops reporting a sign-out.
  ASSERT_TRUE(clear_logout(s).has_value());
  EXPECT_FALSE(fs::exists(dir() / "device_token.logged-out"));
  EXPECT_FALSE(load(s).logged_out);
}

TEST_F(CredentialStore, SignOutReportsMarkerAndCleanupFailures) {
  auto s = store();
  keychain_.put(std::string(SERVICE), std::string(ACCOUNT), TOKEN);
  keychain_.set_refuse_delete(true);
  EXPECT_EQ(logout(s), LogoutResult::CleanupFailed);

  keychain_.set_refuse_delete(false);
  // The item is still there from the refused delete. Now the marker has no folder to go to, yet
  // the erase must not be skipped because of that.
  has_home_ = false;
  EXPECT_EQ(logout(s), LogoutResult::MarkerFailed);
  // The erase still ran.
  EXPECT_FALSE(item().has_value());
}

}  // namespace
}  // namespace api::keychain

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(ApiErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(api::TLS, "tls");
  EXPECT_STREQ(api::CONNECT, "connect");
  EXPECT_STREQ(api::INVALID_URL, "invalid_url");
  EXPECT_STREQ(api::TRANSPORT, "transport");
  EXPECT_STREQ(api::NO_PRIVATE_DIR, "no_private_dir");
  EXPECT_STREQ(api::INVALID_TOKEN, "invalid_token");
  EXPECT_STREQ(api::NOT_VERIFIED, "not_verified");
  EXPECT_STREQ(api::CREDENTIAL_NOT_STORED, "credential_not_stored");
}
