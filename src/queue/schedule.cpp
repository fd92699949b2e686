// When a queued item is tried again, and the sweep of files that belong to no item.
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <set>

#include <fmt/core.h>

#include "logging/log.hpp"
#include "queue/files.hpp"
#include "queue/folder_list.hpp"
#include "queue/queue.hpp"

namespace queue {
namespace {

constexpr std::int64_t ORPHAN_AGE_S = 60;
constexpr std::int64_t DAMAGED_RECORD_AGE_S = 86'400;
constexpr std::string_view SET_ASIDE_MARK = ".corrupt-";
// The files of an item that move with a damaged record when it is set aside.
constexpr std::string_view SET_ASIDE_SUFFIXES[] = {"json", "pcm", "batch.pcm", "result.json", "chunks.json"};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

bool exists_following(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A regular record file that does not parse, is oversized or names another item is
// damaged; one we cannot read (permissions, I/O) or that is no file of ours stays put.
bool damaged_record(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto bytes = read_private(path, RECORD_LIMIT);
  if (!bytes) return bytes.error().os_code == 0;  // oversized
  return !Queue::read_item(path);
}

// Moves the damaged record and its files to "<id>.corrupt-<secs>.<suffix>", which the
// sweep never removes: the user's audio must outlive a record we cannot read.
void set_aside(const std::filesystem::path& folder, const std::string& id, std::int64_t now) {
  LOG_WARN("queue: setting aside damaged record {}.json with its audio", id);
  for (auto suffix : SET_ASIDE_SUFFIXES) {
    auto from = folder / fmt::format("{}.{}", id, suffix);
    auto to = folder / fmt::format("{}{}{}.{}", id, SET_ASIDE_MARK, now, suffix);
    if (::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
  }
  (void)sync_path(folder);
}

bool set_aside_name(std::string_view name, std::string_view stem) {
  return valid_id(stem) && name.substr(stem.size()).starts_with(SET_ASIDE_MARK) && !name.ends_with(".tmp");
}

}  // namespace

// Before the sweep, so that no audio of a damaged record is swept first.
void Queue::set_aside_damaged(const std::filesystem::path& folder, const std::set<std::string>& listed) {
  auto names = folder_names(folder);
  if (!names) return;
  for (const auto& name : *names) {
    if (!name.ends_with(".json")) continue;
    std::string stem = name.substr(0, name.size() - 5);
    if (!valid_id(stem) || listed.contains(stem)) continue;
    if (damaged_record(folder / name)) set_aside(folder, stem, now_s());
  }
}

std::int64_t backoff_delay_s(std::uint32_t attempts) {
  switch (attempts) {
    case 0: return 5;
    case 1: return 30;
    case 2: return 120;
    default: return 600;
  }
}

void Queue::remember_backoff(const QueueItem& item) {
  std::lock_guard lock(backoff_mutex_);
  local_backoff_[item.id] = {item.attempts, item.next_at};
}

void Queue::forget_backoff(const std::string& id) {
  std::lock_guard lock(backoff_mutex_);
  local_backoff_.erase(id);
}

void Queue::prune_backoff(const std::vector<QueueItem>& items) {
  std::set<std::string> listed;
  for (const auto& item : items) listed.insert(item.id);
  std::lock_guard lock(backoff_mutex_);
  std::erase_if(local_backoff_, [&](const auto& entry) { return !listed.contains(entry.first); });
}

void Queue::count_attempt(QueueItem& item) const {
  std::uint32_t remembered = 0;
  {
    std::lock_guard lock(backoff_mutex_);
    if (auto it = local_backoff_.find(item.id); it != local_backoff_.end()) remembered = it->second.first;
  }
  std::uint32_t base = std::max(item.attempts, remembered);
  item.attempts = base == std::numeric_limits<std::uint32_t>::max() ? base : base + 1;
}

void Queue::after_failure(QueueItem& item, const Failure& failure, std::int64_t now) const {
  item.last_error = std::string(failure.operation_limit ? STATE_OPERATION_LIMIT : STATE_FAILED);
  if (failure.retry_of) item.retry_of = failure.retry_of;
  item.next_at = saturating_add(now, backoff_delay_s(item.attempts));
}

utils::IoResult<void> Queue::mark_failed_with_backoff(QueueItem& item, std::int64_t now) {
  item.last_error = std::string(STATE_FAILED);
  item.next_at = saturating_add(now, backoff_delay_s(item.attempts));
  // In memory first: an item whose record cannot be saved still backs off for this run.
  remember_backoff(item);
  return save(item);
}

bool Queue::due(const QueueItem& item, std::int64_t now, bool offline, bool just_back_online) const {
  if (held(item.id)) return false;
  if (item.has_state(STATE_OPERATION_LIMIT)) return false;
  {
    std::lock_guard lock(backoff_mutex_);
    if (auto it = local_backoff_.find(item.id); it != local_backoff_.end() && now < it->second.second) return false;
  }
  if (offline) return false;
  if (just_back_online) return true;
  return now >= item.next_at;
}

void Queue::purge_orphans(const std::vector<QueueItem>& items) {
  auto folder = checked_folder();
  if (!folder) return;
  std::set<std::string> listed;
  for (const auto& item : items) listed.insert(item.id);
  set_aside_damaged(*folder, listed);
  auto names = folder_names(*folder);
  if (!names) return;
  auto now = clock_.wall_now().time_since_epoch();

  for (const auto& name : *names) {
    std::string stem = name.substr(0, name.find('.'));
    bool tmp = name.ends_with(".tmp");
    if (!tmp && listed.contains(stem)) continue;
    if (set_aside_name(name, stem)) continue;
    bool has_record = valid_id(stem) && !tmp && exists_following(*folder / (stem + ".json"));
    struct stat st {};
    if (::lstat((*folder / name).c_str(), &st) != 0) continue;
    auto modified = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    if (modified > now) continue;
    auto limit = std::chrono::seconds(has_record ? DAMAGED_RECORD_AGE_S : ORPHAN_AGE_S);
    if (now - modified <= limit) continue;
    LOG_WARN("queue: removing orphan file {}", name);
    ::unlink((*folder / name).c_str());
  }
}

std::vector<std::string> Queue::retry_ofs() const {
  std::vector<std::string> out;
  for (const auto& item : list()) {
    if (item.retry_of) out.push_back(*item.retry_of);
  }
  return out;
}

}  // namespace queue
