/*
 * Keeps one history row up to date with the text of a running dictation. The first successful
 * capture inserts the row and marks it live, later ones update it, and the destructor releases the
 * mark. Calling discard deletes the row and turns later captures into no-ops.
 */
#include "draft/checkpoint.hpp"

#include <chrono>
#include <utility>

#include "logging/log.hpp"
#include "managers/history/history_manager.hpp"
#include "utils/check.hpp"
#include "utils/unicode.hpp"

namespace draft {

Checkpoint::Checkpoint(std::optional<Env> env, const std::string& session_id)
    : env_(std::move(env)), file_name_("draft-" + session_id + ".txt") {
  // An Env must bring its clock; without an Env, capture returns before it needs one.
  MIRN_CHECK(!env_ || env_->clock);
}

Checkpoint::Checkpoint(Checkpoint&& other) noexcept
    : env_(std::move(other.env_)),
      row_(std::exchange(other.row_, std::nullopt)),
      held_by_(std::exchange(other.held_by_, {})),
      file_name_(std::move(other.file_name_)),
      last_(other.last_) {}

Checkpoint::~Checkpoint() {
  // The weak pointer doesn't keep the history alive; once that is gone, there is no mark left to
  // release.
  if (auto history = held_by_.lock(); history && row_) history->release_live_draft(*row_);
}

void Checkpoint::capture(const std::string& text, bool force) {
  if (!env_ || discarded_ || utils::trim(text).empty()) return;
  if (!env_->history_enabled || !env_->history_enabled()) return;
  const auto now = env_->clock->now();
  // A clock that went backwards counts as too soon.
  if (!force && last_ && (now < *last_ || now - *last_ < std::chrono::seconds(1))) return;
  auto history = env_->history ? env_->history() : nullptr;
  if (!history) {
    LOG_WARN("local transcript checkpoint could not be saved: {}", "history unavailable");
    return;
  }
  const std::string prompt(managers::history::RECOVERY_PROMPT);
  auto saved = row_ ? history->update_transcription(*row_, text, std::nullopt, prompt)
                    : history->save_entry(file_name_, text, true, std::nullopt, prompt);
  if (!saved) {
    LOG_WARN("local transcript checkpoint could not be saved: {}", saved.error().detail);
    return;
  }
  if (!row_) {
    history->hold_live_draft(saved->id);
    held_by_ = history;
  }
  // Both are set only after success, so a failed save doesn't start the one-second wait. After a
  // save at 10.0 s, an unforced one at 10.4 s is skipped and one at 11.0 s goes through.
  row_ = saved->id;
  last_ = now;
}

void Checkpoint::discard() {
  discarded_ = true;
  // Forgotten before the delete is tried, so a second discard does nothing even if this one fails.
  const auto row = std::exchange(row_, std::nullopt);
  if (!env_ || !row) return;
  auto history = env_->history ? env_->history() : nullptr;
  if (!history) {
    LOG_WARN("local transcript checkpoint could not be removed: {}", "history unavailable");
    return;
  }
  if (auto deleted = history->delete_entry(*row); !deleted) {
    LOG_WARN("local transcript checkpoint could not be removed: {}", deleted.error().detail);
  }
}

}  // namespace draft
