/*
 * Keeps the queue's folder, its record files, the set of held ids and the journal threads. A
 * record is written as JSON to a temporary file and renamed into place; reading goes through
 * read_item, which turns away a record whose id is malformed or differs from its file name. init
 * must come first, because checked_folder fails until a path is stored, and it tests the folder
 * again on each call. Holds live in memory alone and end with the process.
 */
#include "queue/queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fsutil/private_dir.hpp"
#include "fsutil/unique_fd.hpp"
#include "logging/log.hpp"
#include "queue/files.hpp"
#include "queue/folder_list.hpp"

namespace queue {
namespace {

constexpr mode_t QUEUE_DIR_MODE = 0700;

// Creates the folder 0700 from the start (no window with a wider mode) and narrows an
// existing one, without ever following a link in its place: a link's target is not ours.
utils::IoResult<void> make_private_folder(const std::filesystem::path& dir) {
  if (auto parents = fsutil::create_private_dirs(dir.parent_path()); !parents) {
    return other_error(parents.error().detail);
  }
  if (::mkdir(dir.c_str(), QUEUE_DIR_MODE) != 0 && errno != EEXIST) {
    return std::unexpected(utils::IoError::last_os_error());
  }
  // The mode is changed through this descriptor, not the path, so the folder that was opened is
  // the one narrowed even if the name is swapped meanwhile.
  fsutil::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return other_error("invalid queue directory");
    return std::unexpected(utils::IoError::last_os_error());
  }
  // A failure to narrow is ignored: the folder still works.
  (void)::fchmod(fd.get(), QUEUE_DIR_MODE);
  return {};
}

}  // namespace

Queue::Queue(utils::Clock& clock) : clock_(clock) {}

bool Queue::spawn_journal(std::string name, std::function<void()> body, std::function<void()> close) {
  std::uint64_t key = 0;
  {
    std::lock_guard lock(journals_mutex_);
    // The closer is registered before the thread starts; otherwise a short body could finish and
    // call forget first, leaving its entry behind for good.
    key = ++next_journal_;
    journal_closers_.emplace(key, std::move(close));
  }
  auto forget = [this, key] {
    std::lock_guard lock(journals_mutex_);
    journal_closers_.erase(key);
  };
  bool started = journals_.spawn(std::move(name), [body = std::move(body), forget] {
    body();
    forget();
  });
  if (!started) forget();
  return started;
}

void Queue::end_journals() {
  std::map<std::uint64_t, std::function<void()>> running;
  {
    std::lock_guard lock(journals_mutex_);
    // Copied so the closers run without the mutex, which a finishing journal needs in forget. The
    // copy may include a journal that has ended by then, so a closer must tolerate being called
    // late.
    running = journal_closers_;
  }
  for (auto& [key, close] : running) close();
  journals_.join_all();
}

void Queue::init(const std::filesystem::path& app_data_dir) {
  std::filesystem::path dir = app_data_dir / "queue";
  if (auto made = make_private_folder(dir); !made) LOG_WARN("queue dir: {}", made.error().to_string());
  // The path is stored even when the folder could not be made, so operations start working if a
  // proper folder appears there later.
  root_.set(dir);
}

utils::IoResult<std::filesystem::path> Queue::checked_folder() const {
  auto dir = root_.get();
  if (!dir) return other_error("queue not initialised");
  struct stat st {};
  // lstat looks at the name itself, so a link to a directory fails the S_ISDIR test below.
  if (::lstat(dir->c_str(), &st) != 0) return std::unexpected(utils::IoError::last_os_error());
  if (!S_ISDIR(st.st_mode)) return other_error("invalid queue directory");
  return *dir;
}

std::int64_t Queue::now_s() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.wall_now().time_since_epoch()).count();
}

utils::IoResult<void> Queue::save_in(const std::filesystem::path& folder, const QueueItem& item) {
  if (!valid_id(item.id)) return other_error("invalid queue id");
  std::string bytes = item_json(item);
  std::filesystem::path tmp = folder / (item.id + ".json.tmp");
  std::lock_guard lock(save_mutex_);
  if (auto written = write_private(tmp, bytes); !written) return written;
  // rename replaces the old record in one step, so a reader finds either the old or the new one
  // whole.
  if (::rename(tmp.c_str(), (folder / (item.id + ".json")).c_str()) != 0) {
    return std::unexpected(utils::IoError::last_os_error());
  }
  return {};
}

utils::IoResult<void> Queue::save(const QueueItem& item) {
  auto folder = checked_folder();
  if (!folder) return std::unexpected(folder.error());
  return save_in(*folder, item);
}

// Answers nothing for a missing, oversized, unparsable or misnamed record alike; a caller that
// must tell these apart has to look at the file itself.
std::optional<QueueItem> Queue::read_item(const std::filesystem::path& path) {
  auto bytes = read_private(path, RECORD_LIMIT);
  if (!bytes) return std::nullopt;
  auto item = parse_item(*bytes);
  if (!item || !valid_id(item->id)) return std::nullopt;
  // A record stored under another item's name is not that item.
  if (path.stem().string() != item->id) return std::nullopt;
  return std::move(*item);
}

utils::IoResult<std::vector<QueueItem>> Queue::list_in(const std::filesystem::path& folder) {
  auto names = folder_names(folder);
  if (!names) return std::unexpected(names.error());
  std::vector<QueueItem> items;
  for (const auto& name : *names) {
    // "<id>.result.json" also ends in ".json" but holds texts, not a record.
    if (!name.ends_with(".json") || name.ends_with(".result.json")) continue;
    if (auto item = read_item(folder / name)) items.push_back(std::move(*item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const QueueItem& a, const QueueItem& b) { return a.recorded_at < b.recorded_at; });
  return items;
}

std::vector<QueueItem> Queue::list() const {
  auto folder = checked_folder();
  if (!folder) return {};
  auto items = list_in(*folder);
  if (!items) return {};
  return std::move(*items);
}

bool Queue::held(const std::string& id) const {
  std::lock_guard lock(in_flight_mutex_);
  return in_flight_.contains(id);
}

// Holds are a set, not a count: after two holds of one id, a single unhold releases it.
void Queue::hold(const std::string& id) {
  std::lock_guard lock(in_flight_mutex_);
  in_flight_.insert(id);
}

void Queue::unhold(const std::string& id) {
  std::lock_guard lock(in_flight_mutex_);
  in_flight_.erase(id);
}

}  // namespace queue
