#pragma once
// The extras store: pet-extras/<id>/ in the application data folder holds one breed's
// downloaded strips and, once a download completed, its ".done" marker. Nothing is kept
// in memory between calls but one lock per breed, which orders two downloads of the same
// breed; every answer is read from the disk.
//
// Error answers are the texts the pages receive: "bad pet or file name", the folder's
// error, a file-system text ("<operation> <path>: <OS text> (errno N)"), "<file>: <HTTP
// client text>" or "<file>: not a WebP image".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/net_config.hpp"

namespace roam::extras {

inline constexpr std::size_t MAX_INDEX_BYTES = 524'288;
inline constexpr std::size_t MAX_STRIP_BYTES = 8 * 1024 * 1024;

// How long the service may take: to connect, per strip, and how slow a strip may arrive
// (below `low_speed_bytes_per_s` for the whole `low_speed_window`) before it is given up.
struct Limits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds per_file{120'000};
  std::uint32_t low_speed_bytes_per_s = 1024;
  std::chrono::seconds low_speed_window{30};
};

// Sends an event with a JSON payload to every page; a failure is the sender's to ignore.
using Emit = std::function<void(std::string_view event, const std::string& payload_json)>;

struct StoreDeps {
  // The application data folder, resolved on every use; nullopt when it is unknown.
  std::function<std::optional<std::filesystem::path>()> app_data;
  std::string base;  // the web service's https origin, without "/" at the end
  utils::NetConfig trust;
  Emit emit;
  Limits limits;
};

template <typename T>
using Answer = std::expected<T, std::string>;

// The folder "pet-extras" in the application data folder; not created here.
Answer<std::filesystem::path> root(const std::optional<std::filesystem::path>& app_data);

class ExtrasStore {
 public:
  explicit ExtrasStore(StoreDeps deps);

  // Blocking network work: call from the blocking pool.
  // The service's index at <base>/pets/index.json as it came, once it reads as JSON.
  Answer<std::string> index() const;
  // Fetches the strips of `files` that are not on disk, one after another, then writes
  // ".done". Emits "pet-extras-progress" after each file and "pet-extras-changed" at the
  // end. Waits for another download of the same breed to finish first.
  Answer<void> download(const std::string& id, const std::vector<std::string>& files);

  // Quick disk work, any thread.
  // The breed's strips on disk that a download would keep (regular files within the cap,
  // each a whole WebP image), sorted by name; empty on any problem.
  std::vector<std::string> have(const std::string& id) const;
  // The breeds whose folder holds ".done", sorted; empty on any problem.
  std::vector<std::string> downloaded() const;
  // Deletes the breed's folder (also under a running download, whose next write then
  // fails) and emits "pet-extras-changed", also when there was nothing to delete.
  Answer<void> remove(const std::string& id) const;
  // One strip as "data:image/webp;base64,…"; a file that is no whole WebP image answers
  // "<file>: not a WebP image".
  Answer<std::string> strip(const std::string& id, const std::string& file) const;

 private:
  struct Fetch;
  Answer<std::filesystem::path> root() const;
  std::shared_ptr<std::mutex> breed_lock(const std::string& id);
  Answer<void> download_locked(const std::filesystem::path& folder, const std::string& id,
                               const std::vector<std::string>& files);

  StoreDeps deps_;
  std::mutex locks_mutex_;
  std::map<std::string, std::shared_ptr<std::mutex>> breed_locks_;
};

}  // namespace roam::extras
