/*
 * Turns each call from the history page into work for the history manager or for a callback in the
 * deps. A handler reads its typed arguments first, rejects the call and returns at the first
 * failure, and otherwise sends one answer, so no path answers a call twice. Failures that come as
 * error objects go through reject, and plain texts go through reject_text. The two retention
 * switches share one route: store the settings, run the follow-up, then clean up old rows.
 */
#include "commands/history/history_commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "commands/history/texts.hpp"
#include "data_export/snapshot.hpp"
#include "json/read.hpp"
#include "json/write.hpp"
#include "managers/history/recording_path.hpp"
#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace commands::history {
namespace {

using bridge::Call;
using bridge::CommandId;
using managers::history::HistoryEntry;
using settings::RecordingRetentionPeriod;

// Search takes no limit from the page, unlike get_history_entries, so this fixed number is handed
// to the manager instead.
constexpr std::int64_t SEARCH_LIMIT = 100;

// Reads the row a command works on; a missing row answers ENTRY_NOT_FOUND.
std::optional<HistoryEntry> row_or_reject(const HistoryCommandDeps& d, const Call& call, std::int64_t id) {
  // The result has two layers: an error when the lookup itself failed, and an empty optional when
  // it worked but found no row. The outer layer has to be tested before the inner one is read.
  auto row = d.manager->get_entry_by_id(id);
  if (!row) {
    call.reject(row.error());
    return std::nullopt;
  }
  if (!*row) {
    call.reject_text(ENTRY_NOT_FOUND);
    return std::nullopt;
  }
  // The first star opens the result and the second the optional; the row is moved out because the
  // local copy ends here.
  return std::move(**row);
}

// Settles a call whose success carries no data: null when the work succeeded, otherwise the
// manager's error.
void answer(const Call& call, const utils::Result<void>& done) {
  if (done) {
    call.resolve_null();
  } else {
    call.reject(done.error());
  }
}

// Both switches change the settings, then apply the retention period at once; a failed
// settings save is answered with its code and changes nothing. `after` runs once the
// change is stored.
void set_retention(const HistoryCommandDeps& d, const Call& call,
                   const std::function<void(settings::AppSettings&)>& change, const std::function<void()>& after = {}) {
  if (auto stored = d.settings.apply_change(change); !stored) return call.reject_text(stored.error());
  if (after) after();
  // The answer reports the clean-up, not the save: when the clean-up fails the page gets an error
  // although the new setting is already stored.
  answer(call, d.manager->cleanup_old_entries());
}

void get_history_entries(const HistoryCommandDeps& d, Call call) {
  auto cursor = call.optional_arg("cursor", json::read_i64);
  if (!cursor) return call.reject(cursor.error());
  auto limit = call.optional_arg("limit", json::read_u64);
  if (!limit) return call.reject(limit.error());
  // No defaults are filled in here; an absent cursor or limit is left for the manager to
  // interpret.
  auto page = d.manager->get_entries_page(*cursor, *limit);
  if (!page) return call.reject(page.error());
  call.resolve(to_json(*page));
}

void search_history_entries(const HistoryCommandDeps& d, Call call) {
  auto query = call.arg("query", json::read_string);
  if (!query) return call.reject(query.error());
  auto rows = d.manager->search_entries(*query, SEARCH_LIMIT);
  if (!rows) return call.reject(rows.error());
  call.resolve(to_json(*rows));
}

// The length is counted in Unicode scalars, not bytes, so a Thai letter of three UTF-8 bytes
// counts as one towards the limit. The row is read only after both arguments and the length have
// passed.
void set_history_entry_text(const HistoryCommandDeps& d, Call call) {
  auto id = call.arg("id", json::read_i64);
  if (!id) return call.reject(id.error());
  auto text = call.arg("text", json::read_string);
  if (!text) return call.reject(text.error());
  // A row the export cannot carry would make every export with history fail.
  if (utils::count_scalars(*text) > data_export::MAX_HISTORY_TEXT_CHARS) return call.reject_text(TEXT_TOO_LONG);
  auto row = row_or_reject(d, call, *id);
  // row_or_reject has already answered the call, so the handler just leaves.
  if (!row) return;
  auto [raw, polished] = edited_texts(*row, *text);
  // The update takes the prompt together with both texts, so the row's current one is handed back.
  // It is the field paste_history_entry tests for the partial marker.
  auto updated = d.manager->update_transcription(*id, raw, polished, row->post_process_prompt);
  if (!updated) return call.reject(updated.error());
  call.resolve_null();
}

void get_audio_file_path(const HistoryCommandDeps& d, Call call) {
  auto name = call.arg("fileName", json::read_string);
  if (!name) return call.reject(name.error());
  // The file name comes from the page, so it is not joined to the folder here; recording_path
  // decides whether it gives a path at all.
  auto path = managers::history::recording_path(d.manager->recordings_dir(), *name);
  if (!path) return call.reject_text(INVALID_RECORDING_FILENAME);
  const auto text = path->string();
  // A path can hold bytes that are not UTF-8, which a JSON string cannot carry, so such a path is
  // refused before the value is built.
  if (!utils::is_valid_utf8(text)) return call.reject_text(INVALID_FILE_PATH);
  call.resolve(json::Value(text));
}

void paste_history_entry(const HistoryCommandDeps& d, Call call) {
  auto id = call.arg("id", json::read_i64);
  if (!id) return call.reject(id.error());
  auto row = row_or_reject(d, call, *id);
  if (!row) return;
  // The prompt field doubles as the marker of partial text. A row without a prompt compares
  // unequal and goes on to be pasted.
  if (row->post_process_prompt == std::string(managers::history::PARTIAL_PROMPT)) {
    return call.reject_text(PARTIAL_COPY_ONLY);
  }
  // The polished text wins whenever it is present, even if it is empty; a row that asked for
  // polishing but has no result yet pastes its raw text.
  auto pasted = d.paste_into_previous_app(row->post_processed_text.value_or(row->transcription_text));
  if (!pasted) return call.reject_text(pasted.error());
  call.resolve_null();
}

void delete_history_entry(const HistoryCommandDeps& d, Call call) {
  auto id = call.arg("id", json::read_i64);
  if (!id) return call.reject(id.error());
  // This runs before the delete, so the queue items stay abandoned even when delete_entry then
  // fails. An empty callback is skipped.
  if (d.abandon_queue_items) d.abandon_queue_items(*id);
  answer(call, d.manager->delete_entry(*id));
}

}  // namespace

// With raw "helo" and polished "Hello", the edit "Hi" gives {"helo", "Hi"}; with no polished text
// and none requested it gives {"Hi", nothing}. A row still waiting for its polish keeps its raw
// text and takes the edit as the polished one.
std::pair<std::string, std::optional<std::string>> edited_texts(const HistoryEntry& row, const std::string& text) {
  if (row.post_processed_text || row.post_process_requested) return {row.transcription_text, text};
  return {text, std::nullopt};
}

void install_history_handlers(bridge::Dispatcher& dispatcher, const HistoryCommandDeps& deps) {
  // The handlers capture this pointer, not a copy, so they use the callbacks that the deps hold at
  // the time of each call.
  const auto* d = &deps;
  dispatcher.set(CommandId::get_history_entries, [d](Call call) { get_history_entries(*d, std::move(call)); });
  dispatcher.set(CommandId::search_history_entries, [d](Call call) { search_history_entries(*d, std::move(call)); });
  dispatcher.set(CommandId::toggle_history_entry_saved, [d](Call call) {
    auto id = call.arg("id", json::read_i64);
    if (!id) return call.reject(id.error());
    answer(call, d->manager->toggle_saved(*id));
  });
  dispatcher.set(CommandId::set_history_entry_text, [d](Call call) { set_history_entry_text(*d, std::move(call)); });
  dispatcher.set(CommandId::clear_history, [d](Call call) { answer(call, d->manager->clear_finished()); });
  dispatcher.set(CommandId::is_history_storage_available,
                 [d](Call call) { call.resolve(json::Value(d->manager->has_storage())); });
  dispatcher.set(CommandId::delete_history_entry, [d](Call call) { delete_history_entry(*d, std::move(call)); });
  dispatcher.set(CommandId::set_history_enabled, [d](Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    set_retention(
        *d, call,
        [on = *enabled](settings::AppSettings& s) {
          s.history_enabled = on;
          // Day1 survives the switch; any other period becomes Days7, whether history is being
          // turned on or off.
          if (s.recording_retention_period != RecordingRetentionPeriod::Day1) {
            s.recording_retention_period = RecordingRetentionPeriod::Days7;
          }
        },
        [d, on = *enabled] {
          // Runs only when history goes off, after the setting is stored and before the clean-up.
          if (!on && d->discard_capture) d->discard_capture();
        });
  });
  dispatcher.set(CommandId::set_history_day_only, [d](Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    set_retention(*d, call, [day = *enabled](settings::AppSettings& s) {
      // Turning the switch off does not bring back an earlier period; it sets Days7.
      s.recording_retention_period = day ? RecordingRetentionPeriod::Day1 : RecordingRetentionPeriod::Days7;
    });
  });
  dispatcher.set(CommandId::get_audio_file_path, [d](Call call) { get_audio_file_path(*d, std::move(call)); });
  dispatcher.set(CommandId::retry_history_entry_transcription, [d](Call call) {
    auto id = call.arg("id", json::read_i64);
    if (!id) return call.reject(id.error());
    // Success means only that the audio was made due, so the null answer does not wait for a
    // transcription.
    auto retried = d->retry_now(*id);
    if (!retried) return call.reject_text(retried.error());
    call.resolve_null();
  });
  dispatcher.set(CommandId::paste_history_entry, [d](Call call) { paste_history_entry(*d, std::move(call)); });
}

}  // namespace commands::history
