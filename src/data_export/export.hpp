#pragma once
// The two steps of a data export: a preview that counts what would be written and
// fingerprints it, and a save that gathers the data again, refuses when it no longer
// matches the previewed fingerprint, asks for a new file in the save panel and writes it
// there. One save at a time; previews run freely. Both block: call them on the blocking
// pool, never on the main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/answer_codes.hpp"
#include "data_export/snapshot.hpp"

namespace platform {
class SaveDialog;
}
namespace utils {
class Clock;
}

namespace data_export {

inline constexpr std::string_view BUSY = bridge::codes::data_export_error::BUSY;
inline constexpr std::string_view CHANGED = bridge::codes::data_export_error::CHANGED;

struct DataExportPreview {
  std::string fingerprint;
  std::uint32_t notes = 0;
  std::uint32_t snippets = 0;
  std::uint32_t dictionary = 0;
  std::uint32_t history = 0;  // 0 when history was not included
  bool include_history = false;
  bool history_has_more = false;
  std::uint32_t history_limit = 0;
};
// {"fingerprint","notes","snippets","dictionary","history","includeHistory",
//  "historyHasMore","historyLimit"} in this order.
std::string to_json(const DataExportPreview& preview);

enum class DataExportOutcome { Saved, Cancelled };
std::string to_json(DataExportOutcome outcome);  // "saved" / "cancelled"

struct ExportDeps {
  ExportSources sources;
  utils::Clock& clock;
  platform::SaveDialog& dialog;
};

[[nodiscard]] Coded<DataExportPreview> build_preview(const ExportDeps& deps, bool include_history);
// Codes: "busy", "changed", the snapshot's, "invalidPath", "write", "exists".
[[nodiscard]] Coded<DataExportOutcome> save_archive(const ExportDeps& deps, bool include_history,
                                                    std::string_view expected_fingerprint);

}  // namespace data_export
