#pragma once
// The self-updater behind the pages' update services: asks the endpoint for a newer
// version, downloads the package with progress, verifies its signature against the
// configured key and installs it. A bad or missing signature refuses the update and
// changes nothing. Blocking calls: run them on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/update_manifest.hpp"
#include "utils/error.hpp"
#include "utils/semver.hpp"

namespace updater {

struct HttpAnswer {
  int status = 0;
  std::string body;
};

// What a download reports, in order: started (with the length when the server sent
// one), any number of chunks, finished (only once the package verified).
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  std::function<void()> finished;
};

// An HTTPS GET that stops with "too_large" once the body passes `max_bytes`. The real
// one follows no redirects and speaks https only.
using Fetch = std::function<utils::Result<HttpAnswer>(const std::string& url, std::size_t max_bytes,
                                                      const DownloadProgress& progress)>;

struct UpdaterSettings {
  std::string endpoint;  // filled endpoint address of this build and version
  std::string pubkey;    // base64 minisign key file (the configuration's value)
  utils::Semver current;
  std::filesystem::path bundle;  // the running ".../mirn.app"
};

// Largest manifest answer read.
inline constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t{1} << 20;

class Updater {
 public:
  Updater(Fetch fetch, UpdaterSettings settings);

  // A newer version, or nothing. Fails with "invalid_key" (and a warning) while the
  // configured key is unusable, so an unverifiable update is never offered.
  [[nodiscard]] utils::Result<std::optional<UpdateManifest>> check();

  // The package's bytes, verified.
  [[nodiscard]] utils::Result<std::string> download(const UpdateManifest& update, const DownloadProgress& progress);

  // Verifies again, then replaces the bundle.
  [[nodiscard]] utils::Result<void> install(const UpdateManifest& update, std::string_view package);

  [[nodiscard]] utils::Result<void> download_and_install(const UpdateManifest& update,
                                                         const DownloadProgress& progress);

 private:
  Fetch fetch_;
  UpdaterSettings settings_;
};

}  // namespace updater
