/*
 * Runs the two halves of an export: a preview that counts and fingerprints the data, and a save
 * that writes it. The save loads the data again and compares its fingerprint with the one it was
 * given, so data that changed in between is answered with CHANGED and not written. The archive's
 * bytes are complete before the save panel opens, and those same bytes are written once a path is
 * chosen.
 */
#include "data_export/export.hpp"

#include <mutex>
#include <variant>

#include <nlohmann/json.hpp>

#include "data_export/archive.hpp"
#include "data_export/file_io.hpp"
#include "json/write.hpp"
#include "platform/save_dialog.hpp"
#include "utils/clock.hpp"

namespace data_export {
namespace {

// Guards nothing but the right to run a save; only ever tried, so a second save answers
// at once instead of queueing behind an open save panel.
std::mutex SAVE_LOCK;

// A SHA-256 has 32 bytes, each written as two hex digits.
constexpr std::size_t FINGERPRINT_LENGTH = 64;

std::string code(std::string_view c) { return std::string(c); }

platform::SaveRequest panel_request(utils::Clock& clock) {
  platform::SaveRequest request;
  request.filters = {{"Mirn JSON", {"json"}}};
  // Read from the clock separately from the archive's export time, so the two can differ slightly.
  request.suggested_name = suggested_file_name(clock.wall_now());
  request.parent = "main";
  return request;
}

}  // namespace

std::string to_json(const DataExportPreview& p) {
  json::OrderedValue out = json::OrderedValue::object();
  out["fingerprint"] = p.fingerprint;
  out["notes"] = p.notes;
  out["snippets"] = p.snippets;
  out["dictionary"] = p.dictionary;
  out["history"] = p.history;
  out["includeHistory"] = p.include_history;
  out["historyHasMore"] = p.history_has_more;
  out["historyLimit"] = p.history_limit;
  return json::dump(out);
}

std::string to_json(DataExportOutcome outcome) {
  // The quotes belong to the answer, which has to be a JSON string and not a bare word.
  return outcome == DataExportOutcome::Saved ? "\"saved\"" : "\"cancelled\"";
}

Coded<DataExportPreview> build_preview(const ExportDeps& deps, bool include_history) {
  auto snapshot = load_snapshot(deps.sources, include_history);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // Built only to prove that the archive fits under its cap.
  if (auto bytes = archive_bytes(*snapshot, deps.clock); !bytes) return std::unexpected(std::move(bytes.error()));
  // The export time is not part of it, so a later save of unchanged data arrives at the same
  // value.
  auto print = fingerprint(*snapshot);
  if (!print) return std::unexpected(std::move(print.error()));
  DataExportPreview out;
  out.fingerprint = std::move(*print);
  out.notes = static_cast<std::uint32_t>(snapshot->notes.size());
  out.snippets = static_cast<std::uint32_t>(snapshot->snippets.size());
  out.dictionary = static_cast<std::uint32_t>(snapshot->dictionary.size());
  // Zero stands both for history left out and for history without rows; include_history tells them
  // apart.
  out.history = snapshot->history ? static_cast<std::uint32_t>(snapshot->history->size()) : 0;
  out.include_history = snapshot->history.has_value();
  out.history_has_more = snapshot->history_has_more;
  out.history_limit = static_cast<std::uint32_t>(HISTORY_LIMIT);
  return out;
}

Coded<DataExportOutcome> save_archive(const ExportDeps& deps, bool include_history,
                                      std::string_view expected_fingerprint) {
  // Held until the function returns, so also for as long as the panel is open. Previews do not
  // take it.
  std::unique_lock lock(SAVE_LOCK, std::try_to_lock);
  if (!lock.owns_lock()) return std::unexpected(code(BUSY));
  // A value of another length cannot match, so it is refused before any data is loaded.
  if (expected_fingerprint.size() != FINGERPRINT_LENGTH) return std::unexpected(code(CHANGED));
  auto snapshot = load_snapshot(deps.sources, include_history);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  auto print = fingerprint(*snapshot);
  if (!print) return std::unexpected(std::move(print.error()));
  if (*print != expected_fingerprint) return std::unexpected(code(CHANGED));
  auto bytes = archive_bytes(*snapshot, deps.clock);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Changes made to the data while the panel is open do not reach the file.
  auto answer = deps.dialog.ask(panel_request(deps.clock));
  // A panel that could not be shown has written nothing, but the save did not happen.
  if (!answer) return std::unexpected(code(file_io::WRITE));
  // Closing the panel without a choice is a normal outcome, not an error.
  if (std::holds_alternative<platform::SaveCancelled>(*answer)) return DataExportOutcome::Cancelled;
  const auto* chosen = std::get_if<platform::SavePath>(&*answer);
  // The answer is neither a cancel nor a usable path.
  if (!chosen) return std::unexpected(code(file_io::INVALID_PATH));
  if (auto written = file_io::write_archive(chosen->path, *bytes, deps.clock); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return DataExportOutcome::Saved;
}

}  // namespace data_export
