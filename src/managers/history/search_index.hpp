#pragma once
// The history's search index: an FTS5 trigram index over the two texts a search reads,
// with the table itself as its content. It only narrows the rows the search's own LIKE
// looks at, so answers are the same with or without it. It is an addition beside the
// schema (user_version does not count it): a file without it opens, and start-up adds it.
//
// Triggers keep it in step with every write, inside that write's own transaction. Rows
// older than the index are added in small batches from the newest down; until the last
// batch is in, searches scan the table. A deletion leaves its text's trigrams in the
// index until the index is merged into one segment; the deletion's own transaction sets a flag
// that the purge clears, so a purge a crash interrupted is finished at the next start. The
// build's last batch sets the same flag: the merge leaves later saves one segment to add to.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sqlite/database.hpp"
#include "utils/error.hpp"

namespace managers::history {

// Shorter queries have no trigram to look up: they scan.
inline constexpr std::size_t SEARCH_INDEX_MIN_QUERY = 3;
// Rows added per build transaction: short enough that a save waiting on the lock never
// comes near the 2 s busy time-out.
inline constexpr std::int64_t SEARCH_INDEX_BATCH = 500;

struct SearchIndexState {
  bool build_pending = false;  // rows older than the index are not all in it yet
  bool purge_pending = false;  // deleted or replaced text may still be in the index, or a build just ended
};

// Runs `body` in one write transaction, its lock taken (or waited for) before `body`
// prepares anything. Writes that fire the index's triggers run in one: the index's own
// reads, done as such a statement is prepared, then never meet another writer's lock.
// A failure rolls the transaction back.
[[nodiscard]] utils::Result<void> write_transaction(sqlite::Database& db,
                                                   const std::function<utils::Result<void>()>& body);

// Creates the index, its triggers and its state when any of them is missing (an
// incomplete set is dropped first), then answers what is left to do. All or nothing.
[[nodiscard]] utils::Result<SearchIndexState> prepare_search_index(sqlite::Database& db);

// Adds the newest batch of rows still missing; answers whether more are left. The last
// batch flags the purge.
[[nodiscard]] utils::Result<bool> build_search_batch(sqlite::Database& db);

// Pages of index one purge step writes at most (in a few merges of a quarter each): a save
// waiting on the lock meanwhile never comes near the 2 s busy time-out, where one rewrite
// of a large index in one go would.
inline constexpr std::int64_t SEARCH_PURGE_STEP_PAGES = 200;

// One step of a pending purge: merges the index towards a single segment, which keeps
// nothing of deleted rows. The step that finds nothing left to merge clears the flag.
// Answers whether more steps are needed; false when none is pending, there is no index,
// or another connection is writing (the flag stays for the next request).
[[nodiscard]] utils::Result<bool> purge_search_step(sqlite::Database& db);

// Rewrites the index whatever the flag says (the one-time privacy purge). Nothing when
// there is no index.
[[nodiscard]] utils::Result<void> optimize_search_index(sqlite::Database& db);

// True when the flag for a purge is set; any failure to tell reads as set, so that the
// purge is asked for and looks for itself.
[[nodiscard]] bool search_purge_pending(sqlite::Database& db);

// True when the index holds every row; any failure to tell reads as not ready.
[[nodiscard]] bool search_index_ready(sqlite::Database& db);

// The FTS5 query for rows that may hold `text` (at least SEARCH_INDEX_MIN_QUERY
// characters): every trigram of a cover of `text` by non-overlapping trigrams (the last
// may overlap), quotes doubled. Every row holding `text` holds them all; adjacency is left
// to the LIKE. A third of the lookups of the whole phrase, and as selective in practice.
std::string search_index_query(std::string_view text);

}  // namespace managers::history
