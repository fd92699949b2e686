#pragma once
// The book of speech sessions this device opened and has not yet seen closed, with the
// audio length to report for each: `unsettled.json` in the application data folder. The
// late settle closes the leftovers with the reason "late".
//
// The book has no state in memory: every call reads the file afresh. Put and remove take
// the book's lock around their read-modify-write; reads take none. Every write replaces
// the file in one step (0600), so a crash leaves the old or the new book. Until the folder
// is known, the book reads as empty and writes nothing. The run makes one book and hands
// it to its web-service client.
//
// A book that does not read as one is set aside as `unsettled.corrupt-<unix secs>.json`,
// logged, and read as empty; a file that is there but cannot be read is never written
// over.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/async.hpp"
#include "utils/set_once.hpp"

namespace api {
class Api;
}

namespace api::unsettled {

struct Row {
  std::string session_id;
  std::uint64_t audio_ms = 0;  // 0 until the recording's length is known
  bool operator==(const Row&) const = default;
};

class Book {
 public:
  // No folder yet: start-up names it once it has made the data folders.
  Book() = default;
  explicit Book(std::filesystem::path folder) { (void)folder_.set(std::move(folder)); }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  // The first folder named wins.
  void set_folder(std::filesystem::path folder) { (void)folder_.set(std::move(folder)); }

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

 private:
  std::optional<std::filesystem::path> file() const;
  // Drops the session's rows and, with a length, appends it again at the end.
  void change(const std::string& session_id, std::optional<std::uint64_t> audio_ms);

  utils::SetOnce<std::filesystem::path> folder_;
  // Guards every read-modify-write of the book and every setting aside of a damaged one.
  std::mutex lock_;
};

// Settles every row of the client's book whose session is not in `skip` with the reason
// "late", one after the other: success or 404 removes the row, any other error keeps it
// for a later attempt. The book is read once; rows put meanwhile wait for the next run.
runtime::Task<void> settle_late(Api& api, std::vector<std::string> skip);

}  // namespace api::unsettled
