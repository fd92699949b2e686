/*
 * Holds JSON objects in memory and writes each to its own file once changes pause, or at once on
 * request. A change raises change_count_ and restarts the timer; when that fires, autosave goes
 * through the executor, checks that its sequence number is still the newest and calls save().
 * save_mutex_ is taken before mutex_, and a store's mutex_ is released before the clock is called
 * or the file written. The registry hands out one shared store per name.
 */
#include "kv_store/store.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "fsutil/atomic_write.hpp"
#include "fsutil/corrupt.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "utils/error_codes.hpp"

namespace kv_store {

using Json = json::Value;

// make_shared needs a public constructor, so the Private token keeps outside callers on this path.
// Loading takes no lock because nobody else holds the store yet.
std::shared_ptr<Store> Store::open(std::filesystem::path path, utils::Clock& clock,
                                   std::chrono::milliseconds autosave_delay, Executor executor) {
  auto store = std::make_shared<Store>(Private{}, std::move(path), clock, autosave_delay, std::move(executor));
  store->load();
  return store;
}

Store::Store(Private, std::filesystem::path path, utils::Clock& clock, std::chrono::milliseconds autosave_delay,
             Executor executor)
    : path_(std::move(path)),
      clock_(clock),
      autosave_delay_(autosave_delay),
      executor_(std::move(executor)),
      data_(std::make_unique<Json>(Json::object())) {}

// Only cancels the timer. Changes still waiting are not written here, so flush() or save() has to
// come before the last owner lets go.
Store::~Store() {
  if (pending_call_) clock_.cancel(*pending_call_);
}

void Store::load() {
  auto bytes = fsutil::read_private(path_);
  // A missing file is the normal first start: the store stays empty and saving stays allowed.
  if (!bytes && fsutil::is_missing(bytes.error())) return;
  // A file past the reader's limit, or anything but a file in its place (a link, folder,
  // pipe, socket), can never be read: as good as damaged, and set aside like one (a link
  // itself, never what it leads to), so the store does not stay locked (every save
  // refused) for good.
  if (!bytes && bytes.error().code != utils::TOO_LARGE && !fsutil::is_other_than_file(path_)) {
    // Never replace what we could not read: it may be the user's only copy.
    LOG_WARN("Store {} could not be read ({}); changes will not be saved", path_.string(), bytes.error().detail);
    // Nothing clears this again, so save() refuses for the life of the store.
    read_error_ = bytes.error();
    return;
  }
  if (bytes) {
    // A name given twice keeps its last value.
    auto parsed = json::parse(*bytes);
    // Valid JSON of another kind, such as an array, also counts as damaged, because the lookups
    // need data_ to be an object.
    if (parsed && parsed->is_object()) {
      *data_ = std::move(*parsed);
      return;
    }
  }
  auto aside = fsutil::set_aside_corrupt(path_, clock_.wall_now());
  if (!aside) {
    LOG_WARN("Store {} is damaged and could not be set aside ({}); changes will not be saved", path_.string(),
             aside.error().detail);
    // The damaged file is still in its place, and a save would overwrite it, so saving is blocked
    // here too.
    read_error_ = aside.error();
    return;
  }
  LOG_WARN("Store {} is damaged; kept as {} and starting empty", path_.string(), aside->string());
}

std::optional<Json> Store::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto it = data_->find(key);
  if (it == data_->end()) return std::nullopt;
  // Returns a copy, since a reference into data_ could be changed by another thread once the lock
  // is gone.
  return *it;
}

void Store::set(const std::string& key, Json value) {
  {
    std::lock_guard lock(mutex_);
    (*data_)[key] = std::move(value);
    // Counted under the same lock as the change, so save() reads a count that matches its
    // snapshot.
    ++change_count_;
  }
  // Called after the lock is released: schedule_autosave takes mutex_ itself, and std::mutex is
  // not recursive.
  schedule_autosave();
}

bool Store::remove(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    const auto it = data_->find(key);
    if (it == data_->end()) return false;
    data_->erase(it);
    ++change_count_;
  }
  schedule_autosave();
  return true;
}

// Each call takes a new sequence number and cancels the previous timer. If the cancel comes too
// late, the old callback finds a newer number in autosave() and does nothing.
void Store::schedule_autosave() {
  std::optional<utils::Clock::CallId> previous;
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    sequence = ++autosave_sequence_;
    previous = std::exchange(pending_call_, std::nullopt);
  }
  if (previous) clock_.cancel(*previous);
  std::weak_ptr<Store> weak = weak_from_this();
  // Scheduled without the lock held: a deadline already reached runs at once, here.
  const auto id = clock_.call_at(clock_.now() + autosave_delay_, [weak, sequence] {
    if (auto self = weak.lock()) self->autosave(sequence);
  });
  std::lock_guard lock(mutex_);
  // By now the callback may have run or another change may have taken over. If sequence 4 ran at
  // once, its save() raised the number to 5, and the finished id must not be kept as pending.
  if (autosave_sequence_ == sequence) pending_call_ = id;
}

void Store::autosave(std::uint64_t sequence) {
  // Captures a weak pointer again because the executor may run this later, when the last owner may
  // be gone.
  auto run = [weak = weak_from_this(), sequence] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      // A newer change or an explicit save took over.
      if (self->autosave_sequence_ != sequence) return;
      // This call has already fired, so it is forgotten before save(), which would otherwise try
      // to cancel it.
      self->pending_call_.reset();
    }
    if (auto saved = self->save(); !saved) {
      LOG_WARN("Failed to save store {}: {}", self->path_.string(), saved.error().detail);
    }
  };
  if (executor_) {
    executor_(std::move(run));
  } else {
    run();
  }
}

utils::Result<void> Store::save() {
  // Held from snapshot to finished write, so a slower save cannot put an older snapshot over a
  // newer one.
  std::lock_guard writing(save_mutex_);
  std::optional<utils::Clock::CallId> pending;
  std::string bytes;
  std::uint64_t change_count = 0;
  std::optional<utils::Error> blocked;
  {
    std::lock_guard lock(mutex_);
    // Makes an autosave that has fired but not yet passed its check give up, as this save covers
    // its changes.
    ++autosave_sequence_;
    pending = std::exchange(pending_call_, std::nullopt);
    blocked = read_error_;
    if (!blocked) bytes = json::dump_pretty(*data_);
    change_count = change_count_;
  }
  if (pending) clock_.cancel(*pending);
  if (blocked) {
    return utils::fail(blocked->code, "the store file could not be read and is kept as it is");
  }
  // "too_large": the next start could not read a larger file back, so the one on disk
  // stays as it is.
  if (bytes.size() > fsutil::DEFAULT_READ_LIMIT) {
    return utils::fail(utils::TOO_LARGE, fmt::format("{} bytes are more than the store can read back", bytes.size()));
  }
  if (auto written = fsutil::atomic_write(path_, bytes, {.create_parents = true}); !written) {
    return written;
  }
  std::lock_guard lock(mutex_);
  // Marks only what the snapshot held. If count 7 was written while a set() made it 8, the two
  // still differ and flush() writes again.
  saved_change_count_ = std::max(saved_change_count_, change_count);
  return {};
}

void Store::flush() {
  {
    std::lock_guard lock(mutex_);
    if (saved_change_count_ == change_count_) return;
  }
  if (auto saved = save(); !saved) {
    LOG_WARN("Failed to save store {}: {}", path_.string(), saved.error().detail);
  }
}

Registry::Registry(FolderResolver app_data, utils::Clock& clock, Executor executor)
    : app_data_(std::move(app_data)), clock_(clock), executor_(std::move(executor)) {}

Registry::~Registry() = default;

utils::Result<std::shared_ptr<Store>> Registry::open(std::string_view name, std::chrono::milliseconds autosave_delay) {
  // Held while the file is loaded, so two callers cannot create two stores for one name. A name
  // already open keeps the delay of its first opening.
  std::lock_guard lock(mutex_);
  if (const auto it = stores_.find(name); it != stores_.end()) return it->second;
  std::filesystem::path path(name);
  if (path.is_relative()) {
    const auto folder = app_data_();
    // Nothing is stored on failure, so a later open asks for the folder again.
    if (!folder) return utils::fail(utils::UNAVAILABLE, "no application data folder");
    path = *folder / path;
  }
  auto store = Store::open(std::move(path), clock_, autosave_delay, executor_);
  stores_.emplace(std::string(name), store);
  return store;
}

void Registry::flush_all() {
  // Copies the pointers so that the disk writes run without the registry's lock.
  std::vector<std::shared_ptr<Store>> stores;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, store] : stores_) stores.push_back(store);
  }
  for (const auto& store : stores) store->flush();
}

}  // namespace kv_store
