/*
 * Reads and rewrites learn.json for the learning feature. Calls that touch the file take one lock,
 * load the whole store, change it in memory and write it back whole. open_locked hands over an
 * Opened with the path, the data and how the load went, and save_locked looks at that outcome
 * before it writes. Suggestions are matched by key(), so letter case does not matter against
 * either list. change_learn_from_edits stays apart: it works on the setting and the generation
 * counter.
 */
#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "learn/learn.hpp"
#include "learn/suggestion_json.hpp"
#include "notes/store.hpp"

namespace learn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FILE_NAME = "learn.json";
constexpr std::string_view IO = "io";

// Held around every read-modify-write of learn.json.
std::mutex LOCK;

struct Opened {
  fs::path file;
  Store store;
  notes::Loaded loaded = notes::Loaded::Empty;
};

// The caller must already hold LOCK: std::mutex is not recursive, so taking it here as well would
// deadlock. Nothing comes back when there is no path to the store.
std::optional<Opened> open_locked(const LearnDeps& deps) {
  auto file = notes::store_path(deps.app_data(), FILE_NAME);
  if (!file) return std::nullopt;
  Opened out{*file, {}, notes::Loaded::Empty};
  out.loaded = notes::load_store(
      *file,
      [&out](const json::Value& root) -> utils::Result<void> {
        // Filled aside and moved out after both fields were read, so a document that fails halfway
        // leaves out.store empty.
        Store store;
        const std::vector<json::Field> fields{
            json::field("pending", store.pending, [](const json::Value& v) { return json::read_vec(v, read_suggestion); }),
            json::field("dismissed", store.dismissed,
                        [](const json::Value& v) { return json::read_vec(v, json::read_string); }),
        };
        if (auto read = json::read_struct(root, "Store", fields); !read) return read;
        out.store = std::move(store);
        return {};
      },
      deps.clock);
  return out;
}

std::expected<void, std::string> save_locked(const Opened& at) {
  // A file that is there but could not be read stays the user's.
  if (at.loaded == notes::Loaded::Unreadable) return std::unexpected(std::string(IO));
  // A length above 1 means a key already follows the bracket, which places commas between keys and
  // none before the first. Keys go through json::dump because they hold U+001F, which JSON does
  // not allow raw inside a string.
  std::string dismissed = "[";
  for (const auto& k : at.store.dismissed) {
    if (dismissed.size() > 1) dismissed += ',';
    dismissed += json::dump(json::Value(k));
  }
  dismissed += ']';
  return notes::save_store(at.file, R"({"pending":)" + to_json(at.store.pending) + R"(,"dismissed":)" + dismissed + "}");
}

}  // namespace

utils::Result<Suggestion> read_suggestion(const json::Value& value) {
  Suggestion s;
  const std::vector<json::Field> fields{
      json::field("wrong", s.wrong, json::read_string),
      json::field("right", s.right, json::read_string),
  };
  if (auto read = json::read_struct(value, "Suggestion", fields); !read) return std::unexpected(std::move(read.error()));
  return s;
}

std::string to_json(const std::vector<Suggestion>& suggestions) {
  std::string out = "[";
  for (const auto& s : suggestions) {
    if (out.size() > 1) out += ',';
    out += R"({"wrong":)" + json::dump(json::Value(s.wrong)) + R"(,"right":)" + json::dump(json::Value(s.right)) + "}";
  }
  return out + "]";
}

std::expected<bool, std::string> remember_suggestion(const LearnDeps& deps, const Suggestion& suggestion) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(std::string(IO));
  const auto k = key(suggestion);
  auto& store = at->store;
  const bool known = std::ranges::find(store.dismissed, k) != store.dismissed.end() ||
                     std::ranges::any_of(store.pending, [&](const Suggestion& s) { return key(s) == k; });
  if (!known) {
    store.pending.insert(store.pending.begin(), suggestion);
    // With 20 pending, the insert makes 21 and the resize drops the last, which is the oldest.
    if (store.pending.size() > MAX_PENDING) store.pending.resize(MAX_PENDING);
  }
  // Saved even when the suggestion was known, so a failed write is answered as an error rather
  // than as false.
  if (auto saved = save_locked(*at); !saved) return std::unexpected(saved.error());
  return !known;
}

std::vector<Suggestion> list(const LearnDeps& deps) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return {};
  (void)save_locked(*at);
  // The loaded list is answered whether or not the rewrite worked.
  return at->store.pending;
}

std::expected<void, std::string> resolve(const LearnDeps& deps, const Suggestion& suggestion, bool accepted) {
  std::lock_guard lock(LOCK);
  auto at = open_locked(deps);
  if (!at) return std::unexpected(std::string(IO));
  const auto k = key(suggestion);
  auto& store = at->store;
  // No match is not an error: a suggestion that already fell off the list can still be dismissed
  // below.
  std::erase_if(store.pending, [&](const Suggestion& s) { return key(s) == k; });
  if (!accepted) {
    if (std::ranges::find(store.dismissed, k) == store.dismissed.end()) store.dismissed.push_back(k);
    if (store.dismissed.size() > MAX_DISMISSED) {
      // Cuts from the front, where the oldest keys are: 201 keys lose one, and a file that held
      // more is cut to 200 in one go.
      store.dismissed.erase(store.dismissed.begin(),
                            store.dismissed.begin() + static_cast<std::ptrdiff_t>(store.dismissed.size() - MAX_DISMISSED));
    }
  }
  return save_locked(*at);
}

std::expected<void, std::string> change_learn_from_edits(const LearnDeps& deps, bool enabled) {
  if (auto stored = deps.set_learning(enabled); !stored) return stored;
  // Watchers ask for the setting too, but moving the counter also ends one that would sleep
  // through a quick off and on again.
  if (!enabled) GENERATION.fetch_add(1);
  return {};
}

}  // namespace learn
