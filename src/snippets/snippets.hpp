#pragma once
// Spoken shortcuts: when a whole dictation is nothing but a snippet's trigger (ignoring
// case, spaces, punctuation and a trailing Thai polite particle), the snippet's text is
// delivered instead. The list lives in `snippets.json` and is replaced whole by the editor.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {
class Clock;
}

namespace snippets {

struct Snippet {
  std::string trigger;
  std::string text;
  bool operator==(const Snippet&) const = default;
};

inline constexpr std::size_t MAX_SNIPPETS = 100;
inline constexpr std::size_t MAX_TRIGGER_CHARS = 60;
inline constexpr std::size_t MIN_KEY_CHARS = 2;
inline constexpr std::size_t MAX_TEXT_CHARS = 4000;

// Error codes of a save, besides "io". They name the kind of fault, not the row.
inline constexpr std::string_view TOO_MANY = "tooMany";
inline constexpr std::string_view TRIGGER = "trigger";
inline constexpr std::string_view TEXT = "text";
inline constexpr std::string_view DUPLICATE = "duplicate";

// The matching key: letters, digits and Thai-block characters only, lower-cased, with
// trailing polite particles cut while at least two characters stay in front.
std::string key(std::string_view text);

[[nodiscard]] std::expected<std::filesystem::path, std::string> path(
    const std::optional<std::filesystem::path>& app_data);

// What the store needs from the running app.
struct SnippetsDeps {
  std::function<std::optional<std::filesystem::path>()> app_data;
  utils::Clock& clock;  // names a damaged file's set-aside copy
};

// The stored list in stored order; any failure reads as no snippets.
std::vector<Snippet> load(const SnippetsDeps& deps);

// The text of the first stored snippet whose trigger matches the raw transcript or the
// text prepared for delivery, read afresh on each call.
std::optional<std::string> expand(const SnippetsDeps& deps, std::string_view heard, std::string_view delivered);

// Validates and trims every row, then replaces the whole list; answers it as stored.
[[nodiscard]] std::expected<std::vector<Snippet>, std::string> save(const SnippetsDeps& deps,
                                                                    std::vector<Snippet> snippets);

std::string to_json(const std::vector<Snippet>& snippets);

}  // namespace snippets
