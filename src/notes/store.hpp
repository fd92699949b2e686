#pragma once
// The one reader and writer of the small JSON stores in the app data folder (notes,
// snippets, learned corrections). Reading never fails: a missing file is an empty store,
// a damaged one is moved aside as "<name>.corrupt-<unix secs>.json" and logged, so the
// user's bytes survive; so is a file past the reader's limit, or a link, folder, pipe or
// socket in the file's place (the entry itself, never what a link leads to), and anything
// but a plain file at the writer's temporary name, which would fail every save. A file that
// is there but cannot be read (no permission, a read error) also reads as empty, but is
// marked so that no save ever replaces it. Writes go through fsutil::atomic_write: "<name>.json.tmp", 0600, synced,
// renamed over the target.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace utils {
class Clock;
}

namespace notes {

// Every failure a store operation answers: the OS error is neither logged nor returned.
inline constexpr std::string_view IO = "io";
using StoreResult = std::expected<void, std::string>;

// Discards the operating system's error and answers the store's one code.
std::string io_error_code(const utils::Error& error);

// Reads the parsed root into the caller's record; any error makes the file damaged.
using RootReader = std::function<utils::Result<void>(const json::Value& root)>;

enum class Loaded {
  Read,        // the record holds the file's content
  Empty,       // no file, or a damaged one now set aside: a save may create it
  Unreadable,  // a file is there that could not be read or set aside: never write over it
};

// The shared reader. On Empty and Unreadable the record is left as the caller preset it
// (the empty store). `clock` names the set-aside copy.
Loaded load_store(const std::filesystem::path& path, const RootReader& read_root, utils::Clock& clock);

// The shared writer of an already serialised compact document; creates the missing
// folders (0700). A document larger than the reader's limit is refused. The target is
// unchanged on any failure.
[[nodiscard]] StoreResult save_store(const std::filesystem::path& path, std::string_view document);

// `app_data` joined with `file_name`; "io" when the folder is unknown.
[[nodiscard]] std::expected<std::filesystem::path, std::string> store_path(
    const std::optional<std::filesystem::path>& app_data, std::string_view file_name);

}  // namespace notes
