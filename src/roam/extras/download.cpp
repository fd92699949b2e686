// The download of a breed's strips, and the one GET it and the index share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "api/http_client.hpp"
#include "fsutil/atomic_write.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/private_read.hpp"
#include "fsutil/unique_fd.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "roam/extras/internal.hpp"
#include "roam/extras/names.hpp"
#include "roam/extras/store.hpp"
#include "roam/extras/texts.hpp"
#include "utils/crypto.hpp"
#include "utils/error_codes.hpp"

namespace roam::extras {
namespace {

namespace fs = std::filesystem;

std::string progress_payload(const std::string& id, std::size_t done, std::size_t total) {
  json::OrderedValue payload = json::OrderedValue::object();
  payload["id"] = id;
  payload["done"] = done;
  payload["total"] = total;
  return json::dump(payload);
}

std::string joined(const std::vector<std::string>& files) {
  std::string out;
  for (const auto& file : files) {
    if (!out.empty()) out.push_back('\n');
    out.append(file);
  }
  return out;
}

// Stores the strip whole under a name of its own (two downloads of one breed never share
// a temporary), synced, then renamed into place. The folder is not created again: a
// removal while downloading ends the download here.
Answer<void> store_strip(const fs::path& folder, const std::string& file, std::string_view body) {
  auto suffix = utils::random_hex(8);
  if (!suffix) return std::unexpected(fmt::format("write {}: no random name", (folder / file).string()));
  fsutil::WriteOptions options{.temp_name = file + "." + *suffix + ".part", .fresh_temp = true};
  auto written = fsutil::atomic_write(folder / file, body, options);
  if (!written) return std::unexpected(written.error().detail);
  return {};
}

// Anything else under a strip's name (a link, a pipe, a folder, an oversized or cut-off
// file) would be served as the strip for ever: it goes, and the strip is fetched again.
Answer<bool> strip_on_disk(const fs::path& path) {
  auto bytes = fsutil::read_private(path, MAX_STRIP_BYTES);
  if (bytes && is_webp(*bytes)) return true;
  if (!bytes && fsutil::is_missing(bytes.error())) return false;
  std::error_code ec;
  if (fsutil::is_real_dir(path)) {
    fs::remove_all(path, ec);
  } else {
    fs::remove(path, ec);
  }
  if (ec) return std::unexpected(fsutil::os_error(ec.value(), "remove", path).detail);
  LOG_DEBUG("pet extras: {} was no strip; fetching it again", path.filename().string());
  return false;
}

// The store's folders are made real: a link in the place of one goes as a link, as in the
// signal folder, and what it points at is left alone.
Answer<void> make_real_folder(const fs::path& folder) {
  if (link_in_place(folder)) {
    std::error_code ec;
    fs::remove(folder, ec);
    if (ec) return std::unexpected(fsutil::os_error(ec.value(), "remove", folder).detail);
  }
  if (auto made = fsutil::create_private_dirs(folder); !made) return std::unexpected(made.error().detail);
  return {};
}

constexpr std::size_t WEBP_HEAD_BYTES = 12;

// The first bytes of a file of `size` bytes begin a whole WebP image.
bool whole_webp(std::string_view head, std::uint64_t size) {
  if (head.size() < WEBP_HEAD_BYTES || !head.starts_with("RIFF") || head.substr(8, 4) != "WEBP") return false;
  std::uint64_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(head[4 + i]);
  return length + 8 == size;
}

}  // namespace

bool is_webp(std::string_view bytes) {
  return whole_webp(bytes, bytes.size());
}

bool holds_strip(const fs::path& path) {
  fsutil::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > MAX_STRIP_BYTES) return false;
  char head[WEBP_HEAD_BYTES];
  if (::pread(fd.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  return whole_webp(std::string_view(head, sizeof head), size);
}

std::optional<std::string> link_in_place(const fs::path& folder) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::symlink) return std::nullopt;
  return fsutil::os_error(ELOOP, "open", folder).detail;
}

std::expected<std::string, FetchError> fetch(const api::HttpClient& client, const std::string& url,
                                             std::size_t max_bytes, const Limits& limits) {
  api::HttpRequest request;
  request.url = url;
  request.timeout = limits.per_file;
  request.connect_timeout = limits.connect_timeout;
  request.low_speed_bytes_per_s = limits.low_speed_bytes_per_s;
  request.low_speed_window = limits.low_speed_window;
  request.max_bytes = max_bytes;
  auto answer = client.perform(request);
  if (!answer) {
    const auto& e = answer.error();
    return std::unexpected(
        FetchError{e.code == utils::TOO_LARGE, fmt::format(fmt::runtime(HTTP_FAILED), url, e.detail)});
  }
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(FetchError{false, fmt::format(fmt::runtime(HTTP_STATUS), answer->status, url)});
  }
  return std::move(answer->body);
}

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

Answer<void> ExtrasStore::download(const std::string& id, const std::vector<std::string>& files) {
  const bool names_ok =
      is_breed_id(id) && !files.empty() && std::ranges::all_of(files, [&id](const auto& f) { return valid_file(id, f); });
  if (!names_ok) return std::unexpected(std::string(BAD_NAME));
  auto folder = root();
  if (!folder) return std::unexpected(folder.error());
  const fs::path breed = *folder / id;
  if (auto made = make_real_folder(*folder); !made) return made;
  if (auto made = make_real_folder(breed); !made) return made;

  auto lock = breed_lock(id);
  std::lock_guard hold(*lock);
  return download_locked(breed, id, files);
}

Answer<void> ExtrasStore::download_locked(const fs::path& breed, const std::string& id,
                                          const std::vector<std::string>& files) {
  std::error_code ignored;
  fs::remove(breed / DONE_MARKER, ignored);
  api::HttpClient client(deps_.trust);
  const std::string strips = deps_.base + "/pets/";
  for (std::size_t n = 1; n <= files.size(); ++n) {
    const std::string& file = files[n - 1];
    auto on_disk = strip_on_disk(breed / file);
    if (!on_disk) return std::unexpected(on_disk.error());
    if (!*on_disk) {
      auto body = fetch(client, strips + file, MAX_STRIP_BYTES, deps_.limits);
      if (!body) return std::unexpected(file + ": " + body.error().text);
      if (!is_webp(*body)) return std::unexpected(fmt::format(fmt::runtime(NOT_WEBP), file));
      if (auto stored = store_strip(breed, file, *body); !stored) return stored;
    }
    deps_.emit(PROGRESS_EVENT, progress_payload(id, n, files.size()));
  }
  auto done = fsutil::atomic_write(breed / DONE_MARKER, joined(files));
  if (!done) return std::unexpected(done.error().detail);
  LOG_DEBUG("pet extras of {} complete ({} files)", id, files.size());
  deps_.emit(CHANGED_EVENT, json::dump(json::Value(id)));
  return {};
}

}  // namespace roam::extras
