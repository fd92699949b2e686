#pragma once
// Keeping the device token across restarts. The keychain item is the primary copy; the
// private folder (<home>/Library/Application Support/app.mirn.mac) holds a pending copy
// written before every keychain save, a recovery copy, and the marker of a sign-out.
// Every write is read back, so a token counts as stored only when a copy the next start
// can read exists. No log line or error detail here contains a token.
//
// Lock order: the client's authentication lock before LOCK.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "api/credential_store.hpp"
#include "utils/error.hpp"

namespace platform {
class Keychain;
}

namespace api::keychain {

inline constexpr std::string_view SERVICE = "app.mirn.mac";
inline constexpr std::string_view ACCOUNT = "device_token";
inline constexpr std::string_view TOKEN_FILE = "device_token";
inline constexpr std::string_view PENDING_FILE = "device_token.pending";
inline constexpr std::string_view LOGGED_OUT_FILE = "device_token.logged-out";
inline constexpr std::string_view LOGGED_OUT_CONTENT = "logged_out_v1";
inline constexpr std::string_view OWNER_FILE = "keychain_owner_v1";

// Serialises the verified save, the marker removal, the erases and the start-up load.
extern std::mutex LOCK;

// A regular file (never a link) of at most 4,096 bytes holding exactly a valid token;
// anything else reads as none.
std::optional<std::string> read_private(const std::filesystem::path& path);
// Atomic 0600 write of a token-form text, then read back and mode-checked.
[[nodiscard]] utils::Result<void> write_private(const std::filesystem::path& path, std::string_view text);
// Removes the file (a missing one counts as removed), syncs the folder and checks that
// nothing is there any more.
[[nodiscard]] utils::Result<void> remove_private(const std::filesystem::path& path);

// The private folder, resolved on each use; nullopt without HOME.
using PrivateDir = std::function<std::optional<std::filesystem::path>()>;

// The credential store on the keychain item and the private files. No state of its own:
// every operation opens the item or the file anew.
class DurableStore final : public credential_store::Store, public credential_store::LogoutStore {
 public:
  // `keychain` outlives the store.
  DurableStore(platform::Keychain& keychain, PrivateDir dir);

  std::optional<std::string> read_primary() override;
  utils::Result<void> write_primary(std::string_view token) override;
  utils::Result<void> write_pending(std::string_view token) override;
  utils::Result<void> clear_pending() override;
  utils::Result<void> delete_pending() override;
  utils::Result<void> delete_keychain() override;
  utils::Result<void> mark_logged_out() override;

  std::optional<std::filesystem::path> dir() const { return dir_(); }
  // A file of the private folder; nullopt without a private folder.
  std::optional<std::filesystem::path> file(std::string_view name) const;
  platform::Keychain& keychain() { return keychain_; }

 private:
  platform::Keychain& keychain_;
  PrivateDir dir_;
};

// The path of the recovery copy, or none without HOME.
std::optional<std::filesystem::path> token_path(const DurableStore& store);

enum class Persisted { Keychain, RecoveryFile, NotStored };

// The verified save of one token; the caller holds LOCK.
Persisted persist(DurableStore& store, std::string_view token);
// persist under LOCK; fails only when no copy was verified ("credential_not_stored").
[[nodiscard]] utils::Result<void> save(DurableStore& store, std::string_view token);
// Removes the logged-out marker, under LOCK.
[[nodiscard]] utils::Result<void> clear_logout(DurableStore& store);
// Removes the pending and recovery copies and deletes the keychain item; all three run,
// any failure fails the whole. The caller holds LOCK.
[[nodiscard]] utils::Result<void> erase_all(DurableStore& store);

enum class LogoutResult { Done, CleanupFailed, MarkerFailed };
// Writes the logged-out marker, then erases every copy (also when the marker failed).
LogoutResult logout(DurableStore& store);

// Once per install: re-creates the keychain item so that it belongs to this build, with
// the recovery file as the safety net. The caller holds LOCK.
void recreate_item(DurableStore& store, std::string_view token);

struct Loaded {
  std::optional<std::string> token;
  bool logged_out = false;
};
// The start-up load, under LOCK: the marker wins, then the pending copy, the keychain item
// and the recovery copy, in that order.
Loaded load(DurableStore& store);

}  // namespace api::keychain
