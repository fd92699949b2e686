/*
 * Answers the pages' questions about downloaded strips from the disk, and fetches the service's
 * index. Names from a page are checked before they are joined to a path, and the root and breed
 * folders are checked for links before anything below them is used. The listing methods turn every
 * problem into an empty list, while the index, removal and strip methods return an error text.
 * Only breed_lock touches state that changes between calls.
 */
#include "roam/extras/store.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "api/http_client.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_dir.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "roam/extras/internal.hpp"
#include "roam/extras/names.hpp"
#include "roam/extras/texts.hpp"
#include "utils/base64.hpp"
#include "utils/unicode.hpp"

namespace roam::extras {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DATA_URL_PREFIX = "data:image/webp;base64,";

// The entry names of a folder, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> list_names(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

Answer<fs::path> root(const std::optional<fs::path>& app_data) {
  if (!app_data) return std::unexpected(std::string(NO_APP_DATA));
  return *app_data / "pet-extras";
}

ExtrasStore::ExtrasStore(StoreDeps deps) : deps_(std::move(deps)) {}

Answer<fs::path> ExtrasStore::root() const {
  return extras::root(deps_.app_data());
}

Answer<std::string> ExtrasStore::index() const {
  api::HttpClient client(deps_.trust);
  auto body = fetch(client, deps_.base + "/pets/index.json", MAX_INDEX_BYTES, deps_.limits);
  if (!body) return std::unexpected(body.error().too_large ? std::string(INDEX_TOO_BIG) : body.error().text);
  std::string text = utils::to_utf8_lossy(*body);
  // Checked again because fetch limits the raw bytes, and replacing invalid UTF-8 can make the
  // text longer than what arrived.
  if (text.size() > MAX_INDEX_BYTES) return std::unexpected(std::string(INDEX_TOO_BIG));
  // Parsing is only a test: the result is dropped and the page gets the text itself, not a
  // re-serialised copy.
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error().detail);
  return text;
}

std::vector<std::string> ExtrasStore::have(const std::string& id) const {
  if (!is_breed_id(id)) return {};
  auto folder = root();
  if (!folder || !fsutil::is_real_dir(*folder) || !fsutil::is_real_dir(*folder / id)) return {};
  auto names = list_names(*folder / id);
  if (!names) return {};
  // Only what the download would keep: a broken strip is not offered, so the page offers
  // the download that replaces it.
  std::erase_if(*names, [&](const std::string& n) {
    // The name tests run first, so holds_strip opens only files whose names could be strips.
    return !utils::is_valid_utf8(n) || !valid_file(id, n) || !holds_strip(*folder / id / n);
  });
  std::ranges::sort(*names);
  return *names;
}

std::vector<std::string> ExtrasStore::downloaded() const {
  auto folder = root();
  if (!folder || !fsutil::is_real_dir(*folder)) return {};
  auto names = list_names(*folder);
  if (!names) return {};
  std::erase_if(*names, [&folder](const std::string& n) {
    // A breed folder without the marker is an unfinished download and is left out, even if have()
    // finds strips in it.
    return !is_breed_id(n) || !fsutil::is_real_dir(*folder / n) || !something_at(*folder / n / DONE_MARKER);
  });
  std::ranges::sort(*names);
  return *names;
}

Answer<void> ExtrasStore::remove(const std::string& id) const {
  if (!is_breed_id(id)) return std::unexpected(std::string(BAD_PET_NAME));
  auto folder = root();
  if (!folder) return std::unexpected(folder.error());
  const fs::path breed = *folder / id;
  // Through a link in the root's place the breed is not the app's to delete; a link in the
  // breed's place goes as a link.
  if (!link_in_place(*folder) && something_at(breed)) {
    std::error_code ec;
    fs::remove_all(breed, ec);
    if (ec) return std::unexpected(fsutil::os_error(ec.value(), "remove", breed).detail);
  }
  // The payload is the id as a JSON string, quotes included. A failed delete has already returned
  // its error above, so it sends no event; a root that is a link deletes nothing but still gets
  // here.
  deps_.emit(CHANGED_EVENT, json::dump(json::Value(id)));
  return {};
}

Answer<std::string> ExtrasStore::strip(const std::string& id, const std::string& file) const {
  // Both names must pass before any path is built, since they come from the page and end up as
  // path components.
  if (!is_breed_id(id) || !valid_file(id, file)) return std::unexpected(std::string(BAD_NAME));
  auto folder = root();
  if (!folder) return std::unexpected(folder.error());
  if (auto link = link_in_place(*folder)) return std::unexpected(*link);
  // Root first, then breed: each level is checked before the one below it is looked at through it.
  if (auto link = link_in_place(*folder / id)) return std::unexpected(*link);
  auto bytes = fsutil::read_private(*folder / id / file, MAX_STRIP_BYTES);
  if (!bytes) return std::unexpected(bytes.error().detail);
  // The whole content is tested here, where holds_strip reads only the head, so a file that
  // changed since have() listed it is still caught.
  if (!is_webp(*bytes)) return std::unexpected(fmt::format(fmt::runtime(NOT_WEBP), file));
  std::string encoded = utils::base64_encode(*bytes);
  encoded.insert(0, DATA_URL_PREFIX);
  return encoded;
}

// locks_mutex_ guards only the map and is released on return; the caller locks the returned mutex
// itself. A long download of one breed therefore does not hold up the lookup for another. The
// entry stays in the map, so later calls with the same id get the same mutex.
std::shared_ptr<std::mutex> ExtrasStore::breed_lock(const std::string& id) {
  std::lock_guard lock(locks_mutex_);
  auto& slot = breed_locks_[id];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace roam::extras
