/*
 * Keeps trigger and text pairs in one JSON file and finds the text whose trigger equals a spoken
 * phrase. Matching and the duplicate check of a save both compare normalised keys, not the raw
 * triggers. Loading and saving share one mutex, since even a read can set a damaged file aside. No
 * list is cached, so an expansion sees the last completed save.
 */
#include "snippets/snippets.hpp"

#include <array>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "notes/store.hpp"
#include "snippets/snippet_json.hpp"
#include "utils/scalars.hpp"
#include "utils/unicode.hpp"

namespace snippets {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FILE_NAME = "snippets.json";

// Trailing politeness a speaker adds to a command; tried in this order.
constexpr std::array<std::u32string_view, 8> POLITE_PARTICLES{
    U"\u0E04\u0E23\u0E31\u0E1A",  // ครับ
    U"\u0E04\u0E31\u0E1A",        // คับ
    U"\u0E04\u0E48\u0E30",        // ค่ะ
    U"\u0E04\u0E30",              // คะ
    U"\u0E04\u0E48\u0E32",        // ค่า
    U"\u0E08\u0E49\u0E32",        // จ้า
    U"\u0E08\u0E49\u0E30",        // จ้ะ
    U"\u0E19\u0E30",              // นะ
};

// Held while the file is read and while a save resolves the path and writes.
std::mutex LOCK;

// The caller holds LOCK. `out` is filled only after the whole root has been read, so one bad row
// gives an empty list, not a partial one; `loaded` lets the caller learn the state behind it.
std::vector<Snippet> load_locked(const fs::path& file, utils::Clock& clock, notes::Loaded* loaded = nullptr) {
  std::vector<Snippet> out;
  auto state = notes::load_store(
      file,
      [&out](const json::Value& root) -> utils::Result<void> {
        auto list = read_root(root);
        if (!list) return std::unexpected(std::move(list.error()));
        out = std::move(*list);
        return {};
      },
      clock);
  if (loaded) *loaded = state;
  return out;
}

// Cuts one particle per call and tells whether it did. The four code points of ครับ need a key of
// at least six, so a trigger that is only that word stays whole.
bool cut_particle(std::u32string& key) {
  for (auto particle : POLITE_PARTICLES) {
    if (key.size() >= particle.size() + MIN_KEY_CHARS && key.ends_with(particle)) {
      key.resize(key.size() - particle.size());
      return true;
    }
  }
  return false;
}

// The first fault of one row, or nothing once it is trimmed in place.
std::optional<std::string_view> check_row(Snippet& row) {
  row.trigger = std::string(utils::trim(row.trigger));
  row.text = std::string(utils::trim(row.text));
  // Counted in code points, not bytes, so a Thai trigger gets as much room as a Latin one.
  if (utils::count_scalars(row.trigger) > MAX_TRIGGER_CHARS) return TRIGGER;
  // A trigger of punctuation alone has an empty key, which would equal the key of any transcript
  // without letters or digits.
  if (utils::count_scalars(key(row.trigger)) < MIN_KEY_CHARS) return TRIGGER;
  const auto text_chars = utils::count_scalars(row.text);
  if (text_chars == 0 || text_chars > MAX_TEXT_CHARS) return TEXT;
  return std::nullopt;
}

}  // namespace

utils::Result<Snippet> read_snippet(const json::Value& value) {
  Snippet snippet;
  const std::vector<json::Field> fields{
      json::field("trigger", snippet.trigger, json::read_string),
      json::field("text", snippet.text, json::read_string),
  };
  if (auto read = json::read_struct(value, "Snippet", fields); !read) return std::unexpected(std::move(read.error()));
  return snippet;
}

utils::Result<std::vector<Snippet>> read_root(const json::Value& root) {
  std::vector<Snippet> list;
  const std::vector<json::Field> fields{
      json::field("snippets", list, [](const json::Value& v) { return json::read_vec(v, read_snippet); })};
  if (auto read = json::read_struct(root, "Store", fields); !read) return std::unexpected(std::move(read.error()));
  return list;
}

std::string key(std::string_view text) {
  std::u32string out;
  for (char32_t c : utils::to_scalars(text)) {
    // Thai tone marks are not letters in Unicode; without the is_thai test they would be dropped
    // and particles such as ค่ะ could not match.
    if (utils::is_alphabetic(c) || utils::is_numeric(c) || utils::is_thai(c)) out += utils::lower_scalar(c);
  }
  // Repeats until nothing is cut, so stacked particles go too: a phrase ending in นะ and then ครับ
  // loses ครับ first, then นะ.
  while (cut_particle(out)) {
  }
  return utils::from_scalars(out);
}

std::expected<fs::path, std::string> path(const std::optional<fs::path>& app_data) {
  return notes::store_path(app_data, FILE_NAME);
}

std::vector<Snippet> load(const SnippetsDeps& deps) {
  std::lock_guard lock(LOCK);
  auto file = path(deps.app_data());
  if (!file) return {};
  return load_locked(*file, deps.clock);
}

std::optional<std::string> expand(const SnippetsDeps& deps, std::string_view heard, std::string_view delivered) {
  const auto list = load(deps);
  const auto heard_key = key(heard);
  const auto delivered_key = key(delivered);
  for (const auto& snippet : list) {
    const auto trigger_key = key(snippet.trigger);
    // Whole keys are compared: "Sign off." matches the trigger "sign-off", as both become
    // "signoff", but "please sign off" does not.
    if (trigger_key == heard_key || trigger_key == delivered_key) return snippet.text;
  }
  return std::nullopt;
}

// Rows are checked before the lock is taken, and the first fault ends the save with the file
// untouched.
std::expected<std::vector<Snippet>, std::string> save(const SnippetsDeps& deps, std::vector<Snippet> snippets) {
  if (snippets.size() > MAX_SNIPPETS) return std::unexpected(std::string(TOO_MANY));
  std::vector<std::string> keys;
  for (auto& row : snippets) {
    if (auto fault = check_row(row)) return std::unexpected(std::string(*fault));
    // "Sign off" and "signoff!" count as duplicates, because expand could only ever reach the
    // first of them.
    auto row_key = key(row.trigger);
    if (std::ranges::find(keys, row_key) != keys.end()) return std::unexpected(std::string(DUPLICATE));
    keys.push_back(std::move(row_key));
  }
  std::lock_guard lock(LOCK);
  auto file = path(deps.app_data());
  if (!file) return std::unexpected(file.error());
  // The list is replaced whole, but a file that is there and cannot be read is the
  // user's: it is never written over (a damaged one is set aside by the read).
  notes::Loaded loaded = notes::Loaded::Empty;
  // Called for the state it reports; the rows it returns are dropped.
  load_locked(*file, deps.clock, &loaded);
  if (loaded == notes::Loaded::Unreadable) return std::unexpected(std::string(notes::IO));
  // to_json gives the bare array, so the root object that read_root expects is added here.
  if (auto saved = notes::save_store(*file, R"({"snippets":)" + to_json(snippets) + "}"); !saved) {
    return std::unexpected(saved.error());
  }
  return snippets;
}

std::string to_json(const std::vector<Snippet>& snippets) {
  std::string out = "[";
  for (const auto& s : snippets) {
    // Only the opening bracket is there before the first row, so a longer string means a comma is
    // due.
    if (out.size() > 1) out += ',';
    out += R"({"trigger":)" + json::dump(json::Value(s.trigger)) + R"(,"text":)" + json::dump(json::Value(s.text)) + "}";
  }
  return out + "]";
}

}  // namespace snippets
