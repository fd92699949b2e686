#include "tray/latest_transcript.hpp"

#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "utils/unicode.hpp"

namespace tray {

std::optional<std::string> latest_transcript(managers::history::HistoryManager& history) {
  auto latest = history.get_latest_completed_entry();
  if (!latest) {
    LOG_ERROR("Failed to fetch last transcription: {}", latest.error().detail);
    return std::nullopt;
  }
  if (!*latest) return std::nullopt;
  const auto& entry = **latest;
  std::string text = entry.post_processed_text.value_or(entry.transcription_text);
  // A row of white space alone has nothing to paste again.
  if (utils::trim(text).empty()) return std::nullopt;
  return text;
}

}  // namespace tray
