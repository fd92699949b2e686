#pragma once
// The book of speech sessions this device opened and has not yet seen closed, with the
// audio length to report for each: `unsettled.json` in the application data folder. The
// late settle closes the leftovers with the reason "late".
//
// The book has no state in memory: every call reads the file afresh. Put and remove take
// one process-wide lock around their read-modify-write; reads take none. Every write
// replaces the file in one step (0600), so a crash leaves the old or the new book. Until
// the folder is known (`DIR`), the book reads as empty and writes nothing.
//
// A book that does not read as one is set aside as `unsettled.corrupt-<unix secs>.json`,
// logged, and read as empty; a file that is there but cannot be read is never written
// over.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/unsettled_dir.hpp"
#include "runtime/async.hpp"

namespace api {
class Api;
}

namespace api::unsettled {

struct Row {
  std::string session_id;
  std::uint64_t audio_ms = 0;  // 0 until the recording's length is known
  bool operator==(const Row&) const = default;
};

// The rows in book order.
std::vector<Row> all();
// The first row of that session, compared byte for byte.
std::optional<Row> get(const std::string& session_id);
// Drops every row of the session and appends it at the end with `audio_ms`.
void put(const std::string& session_id, std::uint64_t audio_ms);
// Drops every row of the session; writes the book even when nothing was dropped.
void remove(const std::string& session_id);
// Writes the rows as the whole book (put and remove use it).
void write(const std::vector<Row>& rows);

// Settles every row whose session is not in `skip` with the reason "late", one after the
// other: success or 404 removes the row, any other error keeps it for a later attempt. The
// book is read once; rows put meanwhile wait for the next run.
runtime::Task<void> settle_late(Api& api, std::vector<std::string> skip);
// The same through the process-wide client.
runtime::Task<void> settle_late(std::vector<std::string> skip);

}  // namespace api::unsettled
