#pragma once
// The history screen's commands: paging, search, the saved flag, a row's shown text,
// deletion, clearing, the history switches, a row's audio path, retrying its queued
// audio and pasting it into the application the user came from.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "managers/history/history_manager.hpp"

namespace bridge {
class Dispatcher;
}
namespace settings {
class SettingsStore;
}

namespace commands::history {

struct HistoryCommandDeps {
  std::shared_ptr<managers::history::HistoryManager> manager;
  settings::SettingsStore& settings;
  // Drops the recording journal and the draft rows of the dictations in progress, if any
  // (history switched off).
  std::function<void()> discard_capture;
  // Makes the row's queued audio due now; the error text goes to the page unchanged.
  std::function<std::expected<void, std::string>(std::int64_t id)> retry_now;
  // Hides the app and pastes the text where the user came from; error text unchanged.
  std::function<std::expected<void, std::string>(const std::string& text)> paste_into_previous_app;
  // Abandons every queue item that fills the row (announcing the queue change once when
  // there was one), before the row itself goes.
  std::function<void(std::int64_t id)> abandon_queue_items;
};

// The text a word fix writes: the polished text when the row keeps one (or asked for
// one), else the raw text. Answers {transcription_text, post_processed_text}.
std::pair<std::string, std::optional<std::string>> edited_texts(const managers::history::HistoryEntry& row,
                                                                const std::string& text);

// Registers every history command; `deps` must outlive the dispatcher.
void install_history_handlers(bridge::Dispatcher& dispatcher, const HistoryCommandDeps& deps);

}  // namespace commands::history
