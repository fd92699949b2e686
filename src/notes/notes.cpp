/*
 * Keeps the notes in one JSON file and carries out the commands on it. A command takes LOCK, loads
 * the whole file through open_locked and works on that copy; the ones that change something then
 * write the full list back through save_locked. No notes are cached between commands, so a change
 * refused halfway is simply dropped with its copy.
 */
#include "notes/notes.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "utils/clock.hpp"
#include "utils/unicode.hpp"
#include "utils/uuid.hpp"

namespace notes {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FILE_NAME = "notes.json";

// Held by every command from resolving the path to the end of its write, so two quick
// edits apply one after the other.
std::mutex LOCK;

utils::Result<Note> read_note(const json::Value& value) {
  Note note;
  const std::vector<json::Field> fields{
      json::field("id", note.id, json::read_string),
      json::field("text", note.text, json::read_string),
      json::field("pinned", note.pinned, json::read_bool),
      json::field("created_at", note.created_at, json::read_f64),
      json::field("updated_at", note.updated_at, json::read_f64),
  };
  if (auto read = json::read_struct(value, "Note", fields); !read) return std::unexpected(std::move(read.error()));
  return note;
}

// Whole milliseconds: the cast drops the fraction before the value becomes a double.
double now_ms(utils::Clock& clock) {
  const auto since = clock.wall_now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string string_json(const std::string& text) { return json::dump(json::Value(text)); }

// The outcome of the load travels with the notes, because save_locked needs it to decide whether
// the file may be replaced.
struct Locked {
  fs::path file;
  NotesFile read;
};

// Takes nothing: the caller holds LOCK.
std::expected<Locked, std::string> open_locked(const NotesDeps& deps) {
  auto file = path(deps.app_data());
  if (!file) return std::unexpected(file.error());
  // An unreadable file still opens, with no notes in it: list answers an empty list, an id is not
  // found, and create gets as far as the refusal in save_locked.
  return Locked{*file, load(*file, deps.clock)};
}

// A file that is there but could not be read is the user's and stays as it is.
StoreResult save_locked(const Locked& at, const std::vector<Note>& notes) {
  // Loaded::Empty passes: the file was missing or has been set aside, so a new one overwrites
  // nothing.
  if (at.read.loaded == Loaded::Unreadable) return std::unexpected(std::string(IO));
  return save(at.file, notes);
}

std::vector<Note>::iterator find(std::vector<Note>& notes, const std::string& id) {
  return std::ranges::find(notes, id, &Note::id);
}

std::optional<std::string> random_id() {
  auto id = utils::uuid_v4();
  if (!id) return std::nullopt;
  return id->to_string();
}

}  // namespace

std::expected<fs::path, std::string> path(const std::optional<fs::path>& app_data) {
  return store_path(app_data, FILE_NAME);
}

NotesFile load(const fs::path& file, utils::Clock& clock) {
  NotesFile out;
  out.loaded = load_store(
      file,
      [&out](const json::Value& root) -> utils::Result<void> {
        auto notes = read_root(root);
        if (!notes) return std::unexpected(std::move(notes.error()));
        // Assigned only once the whole root has been read, so a failed read leaves the list empty,
        // never half filled.
        out.notes = std::move(*notes);
        return {};
      },
      clock);
  return out;
}

utils::Result<std::vector<Note>> read_root(const json::Value& root) {
  std::vector<Note> notes;
  const std::vector<json::Field> fields{
      json::field("notes", notes, [](const json::Value& v) { return json::read_vec(v, read_note); })};
  if (auto read = json::read_struct(root, "Store", fields); !read) return std::unexpected(std::move(read.error()));
  return notes;
}

StoreResult save(const fs::path& file, const std::vector<Note>& notes) {
  return save_store(file, R"({"notes":)" + to_json(notes) + "}");
}

std::vector<Note> sorted(std::vector<Note> notes) {
  std::ranges::stable_sort(notes, [](const Note& a, const Note& b) {
    if (a.pinned != b.pinned) return a.pinned;
    // strong_order ranks every pair of doubles, even NaN, which a plain comparison would not, and
    // the sort needs a consistent order. A pinned note updated at 10 and unpinned ones at 20 and
    // 30 come out as 10, 30, 20.
    return std::strong_order(a.updated_at, b.updated_at) > 0;
  });
  return notes;
}

std::string to_json(const Note& note) {
  return R"({"id":)" + string_json(note.id) + R"(,"text":)" + string_json(note.text) +
         R"(,"pinned":)" + (note.pinned ? "true" : "false") + R"(,"created_at":)" +
         json::format_f64(note.created_at) + R"(,"updated_at":)" + json::format_f64(note.updated_at) + "}";
}

std::string to_json(const std::vector<Note>& notes) {
  std::string out = "[";
  for (const auto& note : notes) {
    // Before the first note the string is just the bracket, so its length tells when a comma is
    // due; no notes give [].
    if (out.size() > 1) out += ',';
    out += to_json(note);
  }
  return out + "]";
}

std::expected<std::vector<Note>, std::string> list(const NotesDeps& deps) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(at.error());
  // Sorted for the answer only; the file keeps its stored order.
  return sorted(std::move(at->read.notes));
}

NoteResult create(const NotesDeps& deps, const std::string& text) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(at.error());
  auto id = deps.new_id ? deps.new_id() : random_id();
  const double now = now_ms(deps.clock);
  auto& notes = at->read.notes;
  // The order of the checks picks the code: with 100 notes stored and an overlong text the answer
  // is FULL, and a failed id is reported last.
  if (notes.size() >= MAX_NOTES) return std::unexpected(std::string(FULL));
  if (utils::count_scalars(text) > MAX_TEXT_CHARS) return std::unexpected(std::string(TOO_LONG));
  if (!id) return std::unexpected(std::string(IO));
  // Both times come from one clock reading, so they are equal until the text first changes.
  notes.push_back(Note{*id, text, false, now, now});
  if (auto saved = save_locked(*at, notes); !saved) return std::unexpected(saved.error());
  return notes.back();
}

NoteResult update(const NotesDeps& deps, const std::string& id, const std::string& text) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(at.error());
  const double now = now_ms(deps.clock);
  if (utils::count_scalars(text) > MAX_TEXT_CHARS) return std::unexpected(std::string(TOO_LONG));
  auto& notes = at->read.notes;
  auto it = find(notes, id);
  if (it == notes.end()) return std::unexpected(std::string(NOT_FOUND));
  // The same text again leaves updated_at alone, so the note does not move up in the list, though
  // the file is still written.
  if (it->text != text) {
    it->text = text;
    it->updated_at = now;
  }
  if (auto saved = save_locked(*at, notes); !saved) return std::unexpected(saved.error());
  return *it;
}

NoteResult set_pinned(const NotesDeps& deps, const std::string& id, bool pinned) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(at.error());
  auto& notes = at->read.notes;
  auto it = find(notes, id);
  if (it == notes.end()) return std::unexpected(std::string(NOT_FOUND));
  // updated_at stays as it is, so an unpinned note returns to the place its last text change gives
  // it.
  it->pinned = pinned;
  if (auto saved = save_locked(*at, notes); !saved) return std::unexpected(saved.error());
  return *it;
}

StoreResult remove(const NotesDeps& deps, const std::string& id) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(at.error());
  auto& notes = at->read.notes;
  // Takes out every note with this id, where find stops at the first; when none matched, it
  // returns before any write.
  if (std::erase_if(notes, [&](const Note& n) { return n.id == id; }) == 0) {
    return std::unexpected(std::string(NOT_FOUND));
  }
  return save_locked(*at, notes);
}

}  // namespace notes
