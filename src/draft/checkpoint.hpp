#pragma once
// The live draft of a dictation, kept as a history row while the user is still speaking,
// at most once a second, so that a crash or a lost network loses about a second of text.
// The row carries the prompt "mirn:recovery" until the dictation's final text replaces it.
// One per streaming dictation, owned by its session under a mutex (no locking here).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/clock.hpp"

namespace managers::history {
class HistoryManager;
}

namespace draft {

// Where a checkpoint writes. Runs over stored audio have none and never save.
struct Env {
  std::function<bool()> history_enabled;  // the setting, read at every save
  std::function<std::shared_ptr<managers::history::HistoryManager>()> history;
  utils::Clock* clock = nullptr;  // required: no clock is taken for granted
};

class Checkpoint {
 public:
  // The row's file name is "draft-<session_id>.txt"; no such file is written.
  Checkpoint(std::optional<Env> env, const std::string& session_id);
  // Until then its row is the draft of a dictation still running, which paste-last leaves
  // out.
  ~Checkpoint();
  Checkpoint(Checkpoint&& other) noexcept;
  Checkpoint& operator=(Checkpoint&&) = delete;
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;

  // Saves `text` as the draft: nothing for blank text or with history off, and, unless
  // forced, nothing within a second of the last save. A failed save is logged and tried
  // again at the next update.
  void capture(const std::string& text, bool force);

  // History switched off: deletes the draft row (a failure is logged) and saves nothing
  // more.
  void discard();

  std::optional<std::int64_t> row() const { return row_; }
  const std::string& file_name() const { return file_name_; }

 private:
  std::optional<Env> env_;
  std::optional<std::int64_t> row_;
  // Where the row was marked live; released by the destructor.
  std::weak_ptr<managers::history::HistoryManager> held_by_;
  std::string file_name_;
  std::optional<utils::Clock::Instant> last_;
  bool discarded_ = false;
};

}  // namespace draft
