#include "notes/store.hpp"

#include <regex>

#include <nlohmann/json.hpp>

#include "fsutil/atomic_write.hpp"
#include "fsutil/corrupt.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "logging/log.hpp"
#include "utils/clock.hpp"
#include "utils/error_codes.hpp"

namespace notes {

namespace fs = std::filesystem;

namespace {

// The writer's fixed temporary beside the store: "notes.json.tmp".
constexpr std::string_view TEMP_SUFFIX = ".tmp";

// The reader's messages quote the value they found; in these files that is the user's
// own text, which never goes to the log.
std::string without_quoted_text(const std::string& message) {
  static const std::regex QUOTED(R"(string "(?:[^"\\]|\\.)*")");
  return std::regex_replace(message, QUOTED, "string");
}

// The writer replaces a plain file at the store's temporary name, but nothing else: a
// folder, link or pipe there would fail every save, so it moves aside (the entry itself)
// as a damaged store does.
void clear_temporary_slot(const fs::path& path, utils::Clock& clock) {
  const fs::path temporary = path.string() + std::string(TEMP_SUFFIX);
  if (!fsutil::is_other_than_file(temporary)) return;
  auto aside = fsutil::set_aside_damaged(temporary, clock.wall_now());
  if (!aside) {
    LOG_ERROR("{} is not a plain file and could not be set aside ({})", temporary.string(), aside.error().code);
    return;
  }
  LOG_ERROR("{} is not a plain file; kept as {}", temporary.string(), aside->string());
}

}  // namespace

std::string io_error_code(const utils::Error&) { return std::string(IO); }

Loaded load_store(const fs::path& path, const RootReader& read_root, utils::Clock& clock) {
  clear_temporary_slot(path, clock);
  auto bytes = fsutil::read_private(path);
  utils::Result<void> read;
  if (bytes) {
    auto parsed = json::parse_strict(*bytes);
    read = parsed ? read_root(*parsed) : std::unexpected(std::move(parsed.error()));
    if (read) return Loaded::Read;
  } else if (fsutil::is_missing(bytes.error())) {
    return Loaded::Empty;
  } else if (bytes.error().code == utils::TOO_LARGE || fsutil::is_other_than_file(path)) {
    // Never readable, so as good as damaged: set aside (a link itself, never what it leads
    // to), so that the store is not kept from every save for good.
    read = std::unexpected(bytes.error());
  } else {
    // A file we may not read now (permissions, a read error) may well read later.
    return Loaded::Unreadable;
  }
  auto aside = fsutil::set_aside_corrupt(path, clock.wall_now());
  if (!aside) {
    // Still there and still damaged: a fresh store written now would destroy it.
    LOG_ERROR("{} unreadable ({}); could not be set aside ({})", path.string(), without_quoted_text(read.error().detail),
              aside.error().code);
    return Loaded::Unreadable;
  }
  LOG_ERROR("{} unreadable ({}); kept as {}", path.string(), without_quoted_text(read.error().detail), aside->string());
  return Loaded::Empty;
}

StoreResult save_store(const fs::path& path, std::string_view document) {
  // The reader stops at its limit: a larger file would read as unreadable, and be kept
  // from every later write, so it is never written.
  if (document.size() > fsutil::DEFAULT_READ_LIMIT) {
    LOG_ERROR("{} not written: {} bytes are more than it can read back", path.string(), document.size());
    return std::unexpected(std::string(IO));
  }
  fsutil::WriteOptions options;
  options.temp_name = path.filename().string() + std::string(TEMP_SUFFIX);
  options.create_parents = true;
  if (auto written = fsutil::atomic_write(path, document, options); !written) {
    return std::unexpected(io_error_code(written.error()));
  }
  return {};
}

std::expected<fs::path, std::string> store_path(const std::optional<fs::path>& app_data, std::string_view file_name) {
  if (!app_data) return std::unexpected(std::string(IO));
  return *app_data / file_name;
}

}  // namespace notes
