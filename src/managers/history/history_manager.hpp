#pragma once
// The shared owner of the dictation history: the database file and the recordings
// folder beside it. It holds no connection and no lock: every operation opens its own
// connection, and SQLite's file locking (2 s busy time-out) arbitrates between threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "managers/history/history_entry.hpp"
#include "managers/history/index_upkeep.hpp"
#include "settings/app_settings.hpp"
#include "utils/clock.hpp"
#include "utils/error.hpp"
#include "utils/stop_flag.hpp"

namespace bridge {
class EventSink;
}

namespace managers::history {

// The ids of the history rows whose audio still waits in the retry queue; nullopt while
// the queue is not initialised. Any thread.
using QueueHolds = std::function<std::optional<std::vector<std::int64_t>>()>;

// Told, once, where a history file that could not be read was set aside at start, after a
// new one took its place. Start-up thread.
using SetAsideNotice = std::function<void(const std::filesystem::path& kept)>;

struct HistoryDeps {
  utils::Clock* clock = nullptr;                    // nullptr: the real clock
  std::function<settings::AppSettings()> settings;  // empty: the first-run settings
  bridge::EventSink* events = nullptr;              // nullptr: changes are not announced
  QueueHolds queue_holds;                           // empty: the queue is not initialised
  SpawnBlocking spawn_blocking;                     // empty: no index build or purge this run
  SetAsideNotice set_aside;                         // empty: only the log tells
};

// A row picked for deletion.
struct RowRef {
  std::int64_t id = 0;
  std::string file_name;
};

inline constexpr std::string_view DB_FILE = "history.db";
inline constexpr std::string_view RECORDINGS_DIR = "recordings";

// Shared (std::shared_ptr) by the state container, the clean-up thread and the commands.
// Every operation may run on any thread. Error details are the texts the pages receive.
class HistoryManager {
 public:
  // Creates the data folder (missing parents too) and the recordings folder with mode
  // 0700, narrowing them when they exist, then opens the database, converts older
  // bookkeeping, migrates, and runs the one-time privacy purge (whose failure is only
  // logged); then adds the search index when it is missing and hands its build, and a
  // purge an earlier run left unfinished, to `spawn_blocking` (never waited for). A
  // database that is not one or is damaged, or anything but a plain file in its place (a
  // link, folder, pipe), is set aside under a dated name with its journal and a new one is
  // made (`set_aside` hears of it); so is anything but a folder or a link in place of the
  // recordings folder. A link, folder or pipe at the name of the file's journal or log moves
  // aside alone. A file SQLite reported damaged during an earlier run (see note_damage) is
  // set aside as a damaged one when it does not read whole. Failures that may pass (a full
  // disk, a lock) end the start. Without a data folder the manager exists but every
  // operation fails.
  [[nodiscard]] static utils::Result<std::shared_ptr<HistoryManager>> create(
      const std::optional<std::filesystem::path>& app_data, HistoryDeps deps = {});

  HistoryManager(std::filesystem::path app_data, HistoryDeps deps);

  // Rows. Events: added, updated, deleted ("history-update-payload").
  [[nodiscard]] utils::Result<HistoryEntry> save_entry(const std::string& file_name,
                                                       const std::string& transcription_text,
                                                       bool post_process_requested,
                                                       const std::optional<std::string>& post_processed_text,
                                                       const std::optional<std::string>& post_process_prompt);
  // "History entry {id} not found" (code not_found) for a missing id.
  [[nodiscard]] utils::Result<HistoryEntry> update_transcription(std::int64_t id, const std::string& transcription_text,
                                                                 const std::optional<std::string>& post_processed_text,
                                                                 const std::optional<std::string>& post_process_prompt);
  [[nodiscard]] utils::Result<std::optional<HistoryEntry>> get_entry_by_id(std::int64_t id);
  // The newest row with text that is neither a partial row nor the draft of a dictation
  // still running (a draft left by an earlier run, a crash's, counts).
  [[nodiscard]] utils::Result<std::optional<HistoryEntry>> get_latest_completed_entry();
  // A running dictation writes its draft into the row until it ends.
  void hold_live_draft(std::int64_t id);
  void release_live_draft(std::int64_t id);
  // Rows whose raw or pasted text contains the trimmed query literally (ASCII letters
  // case-folded), highest id first. A query holding U+0000 is refused (code
  // invalid_query): SQLite's LIKE would end the pattern there and match every row.
  [[nodiscard]] utils::Result<std::vector<HistoryEntry>> search_entries(const std::string& query, std::int64_t limit);
  // Newest first below `cursor`; at most min(limit, 100) rows, all rows without a limit.
  [[nodiscard]] utils::Result<PaginatedHistory> get_entries_page(std::optional<std::int64_t> cursor,
                                                                 std::optional<std::uint64_t> limit);
  // One atomic flip; "Query returned no rows" for a missing id. Event: toggled.
  [[nodiscard]] utils::Result<void> toggle_saved(std::int64_t id);
  // Every row that has text goes with its audio file; waiting rows stay. No event.
  [[nodiscard]] utils::Result<void> clear_finished();
  [[nodiscard]] utils::Result<void> delete_entry(std::int64_t id);

  // One retention pass over the unsaved rows (settings read at every pass).
  [[nodiscard]] utils::Result<void> cleanup_old_entries();
  // Deletes the rows and their audio files; answers the number of rows removed.
  [[nodiscard]] utils::Result<std::size_t> delete_rows(const std::vector<RowRef>& rows);

  const std::filesystem::path& app_data() const { return app_data_; }
  // False for a run without a data folder: nothing can be kept, every operation fails.
  bool has_storage() const { return !db_path_.empty(); }
  const std::filesystem::path& recordings_dir() const { return recordings_; }
  const std::filesystem::path& db_path() const { return db_path_; }

 private:
  [[nodiscard]] utils::Result<void> initialise();
  [[nodiscard]] utils::Result<void> prepare_recordings();
  [[nodiscard]] utils::Result<void> prepare_database();
  // Sets the history file aside with its companions, tells `set_aside`, and drops the
  // damage marker that spoke of it; the next open makes a new file.
  [[nodiscard]] utils::Result<void> start_afresh(std::string_view why);
  // A link, folder or pipe at a journal's or log's name moves aside alone.
  [[nodiscard]] utils::Result<void> set_aside_odd_companions();
  // Damage SQLite reported in an earlier run: the file is set aside when it indeed does not
  // read whole, else kept.
  [[nodiscard]] utils::Result<void> check_reported_damage();
  void forget_reported_damage();
  // Moves a damaged history file aside with its `companions` (by suffix); answers its new
  // name.
  [[nodiscard]] utils::Result<std::filesystem::path> set_aside(const std::filesystem::path& path, std::string_view why,
                                                               std::span<const std::string_view> companions);
  // After a deletion or a replaced text: the purge of what it left in the search index.
  void request_purge();
  void announce(const char* action, const HistoryEntry& entry);
  void announce(const char* action, std::int64_t id);
  std::int64_t now_secs() const;

  std::filesystem::path app_data_;
  std::filesystem::path recordings_;
  std::filesystem::path db_path_;
  HistoryDeps deps_;
  std::shared_ptr<IndexUpkeep> upkeep_;  // shared with its job in flight
  std::mutex live_mutex_;
  std::multiset<std::int64_t> live_drafts_;
};

// Each round sleeps the delay, cleans up, then rests: the first clean-up comes a minute
// after start, the later ones every hour.
inline constexpr std::chrono::seconds FIRST_CLEANUP_DELAY{60};
inline constexpr std::chrono::seconds CLEANUP_REST{3540};

// The clean-up thread's body (a failure is logged and the rhythm kept). Returns once
// `stop` is set.
void history_cleanup_loop(HistoryManager& manager, utils::Clock& clock, utils::StopFlag& stop);

}  // namespace managers::history
