/*
 * Keeps the device token in the platform keychain, with private files as fallback, and decides at
 * start-up which copy counts. A write is trusted only after it has been read back, and a copy is
 * removed only once another one is confirmed or the user logs out. persist writes the pending file
 * first, then the keychain, then clears the files; load asks for the logout marker, the pending
 * file, the keychain and the token file in that order. save, load, logout and clear_logout hold
 * LOCK throughout, while the helpers they call take no lock themselves.
 */
#include "api/keychain.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fmt/core.h>

#include "api/error_codes.hpp"
#include "api/token.hpp"
#include "fsutil/atomic_write.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/private_read.hpp"
#include "logging/log.hpp"
#include "platform/keychain.hpp"
#include "utils/error_codes.hpp"

namespace api::keychain {

// Not recursive: code that already holds it must not call save, load, logout or clear_logout, or
// it would block on itself.
std::mutex LOCK;

namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> TEMP_COUNTER{0};

std::string temp_name() {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The process id separates concurrent processes, and the counter separates two names made within
  // one process at the same clock reading.
  return fmt::format(".credential-{}-{}-{}.tmp", ::getpid(), nanos, TEMP_COUNTER.fetch_add(1));
}

std::unexpected<utils::Error> no_private_dir() {
  return utils::fail(NO_PRIVATE_DIR, "HOME is not set");
}

// The missing-path case of a look without following links.
utils::Result<bool> exists_nofollow(const fs::path& path) {
  // lstat looks at the link itself, so a symbolic link counts as present even when its target is
  // gone. Only ENOENT means absent; other failures are returned, so that callers can treat an
  // unclear answer with caution.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  const int err = errno;
  if (err == ENOENT) return false;
  return std::unexpected(fsutil::os_error(err, "lstat", path));
}

bool same_token_at(const std::optional<fs::path>& path, std::string_view token) {
  if (!path) return false;
  const auto copy = read_private(*path);
  return copy && *copy == token;
}

utils::Result<void> remove_file(const std::optional<fs::path>& path) {
  // No private folder is a failure, not an empty success. For that reason persist cannot report
  // Keychain without such a folder, even when the keychain write worked.
  if (!path) return no_private_dir();
  return remove_private(*path);
}

// The start-up read of a file copy: one that is there but holds no token is named in the
// log (never its bytes), so a lost sign-in can be traced.
std::optional<std::string> load_copy(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  auto bytes = fsutil::read_private(*path, TOKEN_MAX_BYTES);
  if (!bytes) {
    // A missing copy is the normal case and is not logged.
    if (!fsutil::is_missing(bytes.error())) {
      LOG_WARN("device token copy {} cannot be read ({}); ignoring it", path->string(), bytes.error().code);
    }
    return std::nullopt;
  }
  if (!is_token(*bytes)) {
    LOG_WARN("device token copy {} is damaged ({} bytes); ignoring it", path->string(), bytes->size());
    return std::nullopt;
  }
  return std::move(*bytes);
}

}  // namespace

// The quiet counterpart of load_copy: missing, unreadable and malformed files all give nullopt.
std::optional<std::string> read_private(const fs::path& path) {
  auto bytes = fsutil::read_private(path, TOKEN_MAX_BYTES);
  if (!bytes || !is_token(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

utils::Result<void> write_private(const fs::path& path, std::string_view text) {
  // The read-back below goes through read_private, which accepts only the token form. Whatever is
  // stored this way, the logout marker and the install id included, must therefore have that form.
  if (!is_token(text)) return utils::fail(INVALID_TOKEN, "not of the token form");
  if (!path.is_absolute() || !path.has_filename()) return utils::fail(utils::INVALID_PATH, path.string());
  if (auto made = fsutil::create_private_dirs(path.parent_path()); !made) return made;
  // Either answer will do here; only a look that itself fails stops the write.
  if (auto exists = exists_nofollow(path); !exists) return std::unexpected(exists.error());
  fsutil::WriteOptions options;
  options.temp_name = temp_name();
  if (auto written = fsutil::atomic_write(path, text, options); !written) return written;
  const auto back = read_private(path);
  if (!back || *back != text) return utils::fail(NOT_VERIFIED, "read-back differs: " + path.string());
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(fsutil::os_error(errno, "lstat", path));
  // The mask includes the set-id and sticky bits, so 0640 and 04600 are both refused. The file
  // stays in place after such a failure.
  if ((st.st_mode & 07777) != 0600) return utils::fail(NOT_VERIFIED, "mode is not 0600: " + path.string());
  return {};
}

utils::Result<void> remove_private(const fs::path& path) {
  // A file that is already gone counts as removed, so the call can be repeated.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(fsutil::os_error(errno, "unlink", path));
  }
  // Syncing the folder makes the removal last through a crash; a folder that does not exist has
  // nothing to sync.
  if (auto synced = fsutil::sync_dir(path.parent_path()); !synced && !fsutil::is_missing(synced.error())) {
    return synced;
  }
  auto exists = exists_nofollow(path);
  if (!exists) return std::unexpected(exists.error());
  if (*exists) return utils::fail(utils::IO, "still present after removal: " + path.string());
  return {};
}

DurableStore::DurableStore(platform::Keychain& keychain, PrivateDir dir) : keychain_(keychain), dir_(std::move(dir)) {}

// Asks for the private folder on every call and only joins the name to it; the file need not
// exist.
std::optional<fs::path> DurableStore::file(std::string_view name) const {
  auto dir = dir_();
  if (!dir) return std::nullopt;
  return *dir / name;
}

// A failed read and an empty keychain both come back as nullopt. delete_keychain and recreate_item
// need to tell them apart and so read the keychain directly.
std::optional<std::string> DurableStore::read_primary() {
  auto read = keychain_.read(SERVICE, ACCOUNT);
  if (!read) return std::nullopt;
  return std::move(*read);
}

utils::Result<void> DurableStore::write_primary(std::string_view token) {
  return keychain_.write(SERVICE, ACCOUNT, token);
}

utils::Result<void> DurableStore::write_pending(std::string_view token) {
  const auto path = file(PENDING_FILE);
  if (!path) return no_private_dir();
  return write_private(*path, token);
}

utils::Result<void> DurableStore::clear_pending() {
  return remove_file(file(PENDING_FILE));
}

utils::Result<void> DurableStore::delete_pending() {
  return clear_pending();
}

utils::Result<void> DurableStore::delete_keychain() {
  if (auto removed = keychain_.remove(SERVICE, ACCOUNT); !removed && removed.error().code != utils::NOT_FOUND) {
    return removed;
  }
  // The removal's own result is not enough: the item must read as absent, and a failed read counts
  // as failure because absence is then unproven.
  auto read = keychain_.read(SERVICE, ACCOUNT);
  if (!read) return std::unexpected(read.error());
  if (read->has_value()) return utils::fail(utils::REFUSED, "keychain item still present after delete");
  return {};
}

// load goes by the presence of this file and does not read its content.
utils::Result<void> DurableStore::mark_logged_out() {
  const auto path = file(LOGGED_OUT_FILE);
  if (!path) return no_private_dir();
  return write_private(*path, LOGGED_OUT_CONTENT);
}

std::optional<fs::path> token_path(const DurableStore& store) {
  return store.file(TOKEN_FILE);
}

Persisted persist(DurableStore& store, std::string_view token) {
  if (!is_token(token)) return Persisted::NotStored;
  const auto pending = store.file(PENDING_FILE);
  // The pending file comes first so that a verified copy already exists while the keychain item is
  // being replaced.
  const bool pending_ok = store.write_pending(token) && same_token_at(pending, token);
  bool keychain_ok = false;
  if (store.write_primary(token)) {
    const auto primary = store.read_primary();
    keychain_ok = primary && *primary == token;
  }
  if (keychain_ok) {
    // The files go only after the keychain copy has read back equal. If either removal fails, the
    // outcome depends on the pending file instead.
    if (remove_file(token_path(store)) && store.clear_pending()) return Persisted::Keychain;
  }
  if (!pending_ok) return Persisted::NotStored;
  // Checked again because clear_pending may have unlinked the file before a later step of it
  // failed.
  return same_token_at(pending, token) ? Persisted::RecoveryFile : Persisted::NotStored;
}

utils::Result<void> save(DurableStore& store, std::string_view token) {
  std::lock_guard lock(LOCK);
  switch (persist(store, token)) {
    case Persisted::Keychain:
      return {};
    case Persisted::RecoveryFile:
      LOG_WARN("credential saved in verified private recovery file");
      return {};
    case Persisted::NotStored:
      break;
  }
  LOG_ERROR("credential persistence not verified; retaining pending token in memory");
  return utils::fail(CREDENTIAL_NOT_STORED, "no verified copy of the token");
}

// As long as the marker exists load returns no token, whatever has been saved. A marker that is
// already absent counts as success.
utils::Result<void> clear_logout(DurableStore& store) {
  std::lock_guard lock(LOCK);
  return remove_file(store.file(LOGGED_OUT_FILE));
}

// All three removals run before any result is examined, so one failure does not leave the other
// copies untouched. The first failure in this order is returned.
utils::Result<void> erase_all(DurableStore& store) {
  auto pending = store.clear_pending();
  auto recovery = remove_file(token_path(store));
  auto item = store.delete_keychain();
  if (!pending) return pending;
  if (!recovery) return recovery;
  return item;
}

LogoutResult logout(DurableStore& store) {
  std::lock_guard lock(LOCK);
  // The marker is written first: if erasing stops halfway, the next load still ignores the copies
  // left behind. Erasing goes ahead even when the marker fails, but that failure takes precedence
  // in the result.
  const bool marked = store.mark_logged_out().has_value();
  const bool erased = erase_all(store).has_value();
  if (!marked) return LogoutResult::MarkerFailed;
  return erased ? LogoutResult::Done : LogoutResult::CleanupFailed;
}

// Deletes the keychain item and writes it anew, with the token file holding a verified copy
// meanwhile. The owner file records that this was settled, so later loads skip it.
void recreate_item(DurableStore& store, std::string_view token) {
  const auto owner = store.file(OWNER_FILE);
  const auto recovery = token_path(store);
  if (!owner || !recovery) return;
  if (auto exists = exists_nofollow(*owner); !exists || *exists) return;
  auto& keychain = store.keychain();
  // An unreadable keychain ends the attempt before anything is changed; an empty one does not.
  if (!keychain.read(SERVICE, ACCOUNT)) return;

  if (!write_private(*recovery, token) || !same_token_at(recovery, token)) {
    LOG_ERROR("keychain re-create skipped: token file copy could not be verified");
    return;
  }
  (void)keychain.remove(SERVICE, ACCOUNT);
  // This read, not the result of the removal, decides whether the old item is gone.
  const auto after_delete = keychain.read(SERVICE, ACCOUNT);
  if (!after_delete || after_delete->has_value()) {
    (void)fsutil::atomic_write(*owner, "refused");
    // The file copy is dropped only if the surviving item holds this same token. If the read
    // failed or the item differs, the file remains.
    if (after_delete && **after_delete == token) (void)remove_private(*recovery);
    LOG_WARN("keychain item could not be re-created (delete refused); left as it was");
    return;
  }
  if (keychain.write(SERVICE, ACCOUNT, token)) {
    const auto back = keychain.read(SERVICE, ACCOUNT);
    if (back && *back == token) {
      (void)fsutil::atomic_write(*owner, "1");
      (void)remove_private(*recovery);
      LOG_INFO("keychain item re-created by this signed build");
      return;
    }
  }
  // No owner file was written on this path, so the next load tries again, and the token file stays
  // available as its last source.
  LOG_ERROR("keychain re-create not verified; token kept in private file");
}

Loaded load(DurableStore& store) {
  std::lock_guard lock(LOCK);
  const auto marker = store.file(LOGGED_OUT_FILE);
  // Without a private folder the marker cannot be looked for, so the state counts as logged out;
  // the same goes for a look that fails below.
  if (!marker) return {std::nullopt, true};
  if (auto exists = exists_nofollow(*marker); !exists || *exists) return {std::nullopt, true};

  // persist writes this file before the keychain, so after an interrupted save it can be newer
  // than the item and has to win.
  if (auto token = load_copy(store.file(PENDING_FILE))) {
    // The call after this one retries the move into the keychain. Its result is ignored because
    // the token is returned either way.
    recreate_item(store, *token);
    (void)persist(store, *token);
    return {std::move(token), false};
  }
  if (auto primary = store.read_primary()) {
    if (is_token(*primary)) {
      recreate_item(store, *primary);
      return {std::move(primary), false};
    }
    LOG_WARN("device token copy in the keychain item {}/{} is damaged; ignoring it", SERVICE, ACCOUNT);
  }
  // The last source, reached when the keychain gave nothing usable, for example after a
  // re-creation that could not be verified.
  if (auto token = load_copy(token_path(store))) {
    recreate_item(store, *token);
    return {std::move(token), false};
  }
  // No token, yet not logged out: the false separates this from the marker cases above.
  return {std::nullopt, false};
}

}  // namespace api::keychain
