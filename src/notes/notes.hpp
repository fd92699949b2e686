#pragma once
// The user's notes: `notes.json` in the app data folder, kept in creation order, each
// change read-modify-written whole under one process-wide lock.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/answer_codes.hpp"
#include "notes/store.hpp"

namespace utils {
class Clock;
}

namespace notes {

struct Note {
  std::string id;  // lower-case hyphenated UUID v4, never changed
  std::string text;
  bool pinned = false;
  double created_at = 0;  // Unix milliseconds
  double updated_at = 0;  // Unix milliseconds of the last real text change
  bool operator==(const Note&) const = default;
};

inline constexpr std::size_t MAX_NOTES = 100;         // creating is refused from this many on
inline constexpr std::size_t MAX_TEXT_CHARS = 20000;  // Unicode scalar values

// Error codes answered to the notes screen, besides IO: the commands' own, as the pages know them.
inline constexpr std::string_view FULL = bridge::codes::note_error::FULL;
inline constexpr std::string_view TOO_LONG = bridge::codes::note_error::TOO_LONG;
inline constexpr std::string_view NOT_FOUND = bridge::codes::note_error::NOT_FOUND;
// The shared store's one code is the notes' too.
static_assert(IO == bridge::codes::note_error::IO);

[[nodiscard]] std::expected<std::filesystem::path, std::string> path(
    const std::optional<std::filesystem::path>& app_data);

struct NotesFile {
  std::vector<Note> notes;
  Loaded loaded = Loaded::Empty;
};
NotesFile load(const std::filesystem::path& file, utils::Clock& clock);
// The file's parsed root: {"notes": [Note…]} or its one-element array form.
[[nodiscard]] utils::Result<std::vector<Note>> read_root(const json::Value& root);
[[nodiscard]] StoreResult save(const std::filesystem::path& file, const std::vector<Note>& notes);

// Pinned first, then newest `updated_at` first; equal keys keep their stored order.
std::vector<Note> sorted(std::vector<Note> notes);

std::string to_json(const Note& note);
std::string to_json(const std::vector<Note>& notes);

// What the commands need from the running app.
struct NotesDeps {
  std::function<std::optional<std::filesystem::path>()> app_data;
  utils::Clock& clock;
  // A fresh note id; the default draws a UUID v4 from the OpenSSL generator.
  std::function<std::optional<std::string>()> new_id;
};

// The five commands' bodies, each atomic under the notes lock. Errors are the codes above.
using NoteResult = std::expected<Note, std::string>;
[[nodiscard]] std::expected<std::vector<Note>, std::string> list(const NotesDeps& deps);
[[nodiscard]] NoteResult create(const NotesDeps& deps, const std::string& text);
[[nodiscard]] NoteResult update(const NotesDeps& deps, const std::string& id, const std::string& text);
[[nodiscard]] NoteResult set_pinned(const NotesDeps& deps, const std::string& id, bool pinned);
[[nodiscard]] StoreResult remove(const NotesDeps& deps, const std::string& id);

}  // namespace notes
