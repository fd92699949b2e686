/*
 * Runs the update steps over an injected fetch function: check asks for a manifest, download gets
 * and verifies the package, and install verifies the bytes once more before unpacking them. The
 * steps share only the settings, so the caller carries the manifest and package from one to the
 * next.
 */
#include "updater/updater.hpp"

#include "logging/log.hpp"
#include "updater/error_codes.hpp"
#include "updater/minisign.hpp"
#include "updater/package_install.hpp"

namespace updater {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Updater::Updater(Fetch fetch, UpdaterSettings settings) : fetch_(std::move(fetch)), settings_(std::move(settings)) {}

utils::Result<std::optional<UpdateManifest>> Updater::check() {
  // The decoded key is dropped; decoding it here just stops the check before any request is made.
  if (auto key = decode_public_key(settings_.pubkey); !key) {
    LOG_WARN("update check skipped: the configured update key is not usable ({})", key.error().detail);
    return std::unexpected(key.error());
  }
  auto answer = fetch_(settings_.endpoint, MAX_MANIFEST_BYTES, DownloadProgress{});
  if (!answer) return std::unexpected(answer.error());
  return read_manifest(answer->status, answer->body, settings_.current);
}

utils::Result<std::string> Updater::download(const UpdateManifest& update, const DownloadProgress& progress) {
  // The fetch gets no finished callback, since the end of the transfer is not yet success. It is
  // called below, after the package has verified.
  DownloadProgress inner{progress.started, progress.chunk, nullptr};
  auto answer = fetch_(update.url, MAX_PACKAGE_BYTES, inner);
  if (!answer) return std::unexpected(answer.error());
  if (answer->status != 200) return utils::fail(STATUS, std::to_string(answer->status));
  if (auto verified = verify_package(bytes_of(answer->body), update, settings_.pubkey); !verified) {
    LOG_WARN("update {} refused: {} ({})", update.version, verified.error().code, verified.error().detail);
    return std::unexpected(verified.error());
  }
  if (progress.finished) progress.finished();
  return std::move(answer->body);
}

utils::Result<void> Updater::install(const UpdateManifest& update, std::string_view package) {
  // The bytes come from the caller and may have been held since the download, so install does not
  // depend on download having checked them.
  if (auto verified = verify_package(bytes_of(package), update, settings_.pubkey); !verified) {
    LOG_WARN("update {} refused: {} ({})", update.version, verified.error().code, verified.error().detail);
    return verified;
  }
  return install_package(bytes_of(package), settings_.bundle);
}

utils::Result<void> Updater::download_and_install(const UpdateManifest& update, const DownloadProgress& progress) {
  auto package = download(update, progress);
  if (!package) return std::unexpected(package.error());
  return install(update, *package);
}

}  // namespace updater
