#pragma once
// Learning from edits: after a paste a watcher reads the field back for a minute and, when
// the user fixed a word inside the pasted text, keeps the correction as a pending
// suggestion in `learn.json` (newest first, at most 20; dismissed keys oldest first, at
// most 200) and shows a notice. Nothing leaves the machine.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "learn/suggestion.hpp"

namespace utils {
class Clock;
}

namespace utils {
class ThreadSet;
}

namespace learn {

inline constexpr std::size_t MAX_PENDING = 20;
inline constexpr std::size_t MAX_DISMISSED = 200;

// Moved by every paste and by switching learning off; a watcher whose paste is no longer
// the latest stops at its next look.
extern std::atomic<std::uint64_t> GENERATION;

struct Store {
  std::vector<Suggestion> pending;     // newest first
  std::vector<std::string> dismissed;  // keys, oldest first
  bool operator==(const Store&) const = default;
};

// The text field a paste went into, as text delivery captured it. Read on the watcher's
// own thread.
class Destination {
 public:
  virtual ~Destination() = default;
  // The field's text; nothing when it lost the focus, changed window, became secure, is
  // no text field or cannot be read.
  virtual std::optional<std::string> value() = 0;
  // True when the same field still has the focus in the same window and is not secure.
  virtual bool ready() = 0;
};

// What learning needs from the running app.
struct LearnDeps {
  std::function<std::optional<std::filesystem::path>()> app_data;
  utils::Clock& clock;                                // the watcher's sleeps; set-aside names
  std::function<bool()> learning_on;                  // the setting, read afresh
  // Stores the setting; answers the settings store's code when it was not kept.
  std::function<std::expected<void, std::string>(bool)> set_learning;
  std::function<void(const std::string&)> show_notice;  // the capsule's notice
};

// Text delivery calls this on its own thread right after pasting `text` into
// `destination`; returns at once. The watcher runs on a thread of `watchers`, which keeps
// `deps`; a newer paste or end_watchers() stops it at its next look.
void after_paste(std::shared_ptr<const LearnDeps> deps, std::string text, std::shared_ptr<Destination> destination,
                 utils::ThreadSet& watchers);
// Every running watcher stops at its next look: a new dictation starts or one is
// aborted, or the app exits before the watchers' set is joined. Any thread.
void end_watchers();

// The notice shown when a correction was remembered.
std::string notice_text(const Suggestion& suggestion);

// True when added to the front of the pending list, false when already pending or
// dismissed; the error is "io".
[[nodiscard]] std::expected<bool, std::string> remember_suggestion(const LearnDeps& deps, const Suggestion& suggestion);

// The pending list (newest first); rewrites the store, so a damaged file is replaced by
// an empty one. Nothing when the folder is unknown.
std::vector<Suggestion> list(const LearnDeps& deps);

// Takes the suggestion off the pending list; a dismissal also records its key.
[[nodiscard]] std::expected<void, std::string> resolve(const LearnDeps& deps, const Suggestion& suggestion,
                                                       bool accepted);

// Stores the setting; switching off stops a running watcher at its next look. A failed
// save is answered and changes nothing.
[[nodiscard]] std::expected<void, std::string> change_learn_from_edits(const LearnDeps& deps, bool enabled);

std::string to_json(const std::vector<Suggestion>& suggestions);

}  // namespace learn
