#include "api/unsettled.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "fsutil/atomic_write.hpp"
#include "fsutil/corrupt.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_read.hpp"
#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "utils/clock.hpp"

namespace api::unsettled {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view FILE_NAME = "unsettled.json";

utils::Result<Row> read_row(const json::Value& value) {
  Row row;
  const std::vector<json::Field> fields{
      json::field("session_id", row.session_id, json::read_string),
      json::field("audio_ms", row.audio_ms, json::read_u64),
  };
  if (auto read = json::read_struct(value, "Row", fields, {.array_form = false}); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return row;
}

// A key given twice, like any other fault, makes the whole book unreadable.
utils::Result<std::vector<Row>> parse_rows(std::string_view bytes) {
  auto parsed = json::parse_strict(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return json::read_vec(*parsed, read_row);
}

std::string serialise(const std::vector<Row>& rows) {
  std::string out = "[";
  for (const auto& row : rows) {
    if (out.size() > 1) out += ',';
    out += R"({"session_id":)";
    out += json::dump(json::Value(row.session_id));
    out += R"(,"audio_ms":)";
    out += std::to_string(row.audio_ms);
    out += '}';
  }
  out += ']';
  return out;
}

enum class State { Read, Missing, Unreadable, Damaged };

struct Loaded {
  State state = State::Missing;
  std::vector<Row> rows;
  utils::Error error;
};

Loaded load(const fs::path& file) {
  auto bytes = fsutil::read_private(file);
  if (!bytes) {
    const State state = fsutil::is_missing(bytes.error()) ? State::Missing : State::Unreadable;
    return {state, {}, std::move(bytes.error())};
  }
  auto rows = parse_rows(*bytes);
  if (!rows) return {State::Damaged, {}, std::move(rows.error())};
  return {State::Read, std::move(*rows), {}};
}

// True when the damaged book is out of the way and a fresh one may be written.
bool set_aside_locked(const fs::path& file) {
  auto aside = fsutil::set_aside_corrupt(file, utils::real_clock().wall_now());
  if (!aside) {
    LOG_WARN("unsettled store is damaged and could not be set aside ({})", aside.error().detail);
    return false;
  }
  LOG_WARN("unsettled store is damaged; kept as {} and starting empty", aside->filename().string());
  return true;
}

// The rows to change, or nothing when the file there must not be written over.
std::optional<std::vector<Row>> load_for_change_locked(const fs::path& file) {
  auto loaded = load(file);
  switch (loaded.state) {
    case State::Read:
      return std::move(loaded.rows);
    case State::Missing:
      return std::vector<Row>{};
    case State::Damaged:
      if (set_aside_locked(file)) return std::vector<Row>{};
      return std::nullopt;
    case State::Unreadable:
      break;
  }
  LOG_WARN("unsettled store write failed: {}", loaded.error.detail);
  return std::nullopt;
}

void write_to(const fs::path& file, const std::vector<Row>& rows) {
  // The book is kept safe from a killed process, not from a power cut: a row lost to one
  // only leaves that session out of the late settle, and the syncs cost each dictation
  // several disk flushes on the way to its text.
  if (auto written = fsutil::atomic_write(file, serialise(rows), {.sync = false}); !written) {
    LOG_WARN("unsettled store write failed: {}", written.error().detail);
  }
}

}  // namespace

std::optional<fs::path> Book::file() const {
  auto folder = folder_.get();
  if (!folder) return std::nullopt;
  return *folder / FILE_NAME;
}

void Book::change(const std::string& session_id, std::optional<std::uint64_t> audio_ms) {
  const auto file = this->file();
  if (!file) return;
  std::lock_guard lock(lock_);
  auto rows = load_for_change_locked(*file);
  if (!rows) return;
  std::erase_if(*rows, [&](const Row& row) { return row.session_id == session_id; });
  if (audio_ms) rows->push_back(Row{session_id, *audio_ms});
  write_to(*file, *rows);
}

std::vector<Row> Book::all() {
  const auto file = this->file();
  if (!file) return {};
  auto loaded = load(*file);
  if (loaded.state != State::Damaged) return std::move(loaded.rows);
  std::lock_guard lock(lock_);
  // A put or remove may have replaced the file since it was read.
  auto again = load(*file);
  if (again.state == State::Damaged) set_aside_locked(*file);
  return std::move(again.rows);
}

std::optional<Row> Book::get(const std::string& session_id) {
  auto rows = all();
  const auto it = std::ranges::find(rows, session_id, &Row::session_id);
  if (it == rows.end()) return std::nullopt;
  return std::move(*it);
}

void Book::put(const std::string& session_id, std::uint64_t audio_ms) {
  change(session_id, audio_ms);
}

void Book::remove(const std::string& session_id) {
  change(session_id, std::nullopt);
}

void Book::write(const std::vector<Row>& rows) {
  if (const auto file = this->file()) write_to(*file, rows);
}

runtime::Task<void> settle_late(Api& api, std::vector<std::string> skip) {
  Book& book = api.unsettled();
  const auto rows = book.all();
  for (const auto& row : rows) {
    if (std::ranges::find(skip, row.session_id) != skip.end()) continue;
    auto settled = co_await api.settle(row.session_id, row.audio_ms, "late");
    const auto* http = settled ? nullptr : settled.error().http_error();
    // 404: the service no longer knows the session, so there is nothing left to close.
    if (settled || (http != nullptr && http->status == 404)) {
      book.remove(row.session_id);
      continue;
    }
    LOG_WARN("late settle failed ({}); keeping {}", settled.error(), row.session_id);
  }
}

}  // namespace api::unsettled
