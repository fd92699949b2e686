/*
 * Builds the texts that the pet settings show: the status as JSON and the hook snippets for two
 * coding agents. A folder path first becomes display text through hook_folder_text(), which may
 * shorten it to "$HOME/…"; both snippets take that text and pass it through marker_command(). The
 * escaping there goes from the inside out, shell first and string literal second, and the order
 * matters.
 */
#include "roam/status.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "utils/unicode.hpp"

namespace roam {

namespace {

template <typename E>
nlohmann::ordered_json word_or_null(const std::optional<E>& value) {
  if (!value) return nullptr;
  return std::string(brain::wire_name(*value));
}

nlohmann::ordered_json no_room_or_null(const std::optional<place::NoRoom>& value) {
  if (!value) return nullptr;
  // Whatever the stored value, the page gets this one word.
  return "small";
}

// Backslash before each character a double-quoted shell word treats specially.
std::string shell_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

// The inside of a JSON or TOML basic string; both escape the same characters this way.
std::string string_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{:04x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view HOME_PREFIX = "$HOME/";

// The folder escaped for the shell, its leading "$HOME/" kept literal so the shell expands it.
std::string shell_folder(std::string_view folder_text) {
  if (folder_text.starts_with(HOME_PREFIX)) {
    return std::string(HOME_PREFIX) + shell_escape(folder_text.substr(HOME_PREFIX.size()));
  }
  return shell_escape(folder_text);
}

// For the folder $HOME/a"b the shell step gives a\"b, and the string step then turns that into
// a\\\"b. `marker` gets no shell escaping, so it must be a plain word like those passed below. The
// closing "|| true" lets the hook succeed even when touch fails.
std::string marker_command(std::string_view folder_text, std::string_view marker) {
  return string_escape(fmt::format("touch \"{}/{}\" 2>/dev/null || true", shell_folder(folder_text), marker));
}

}  // namespace

std::string to_json(const PetRoamStatus& s) {
  nlohmann::ordered_json j;
  j["supported"] = s.supported;
  j["roaming"] = s.roaming;
  j["off"] = word_or_null(s.off);
  j["no_room"] = no_room_or_null(s.no_room);
  j["hidden"] = word_or_null(s.hidden);
  if (s.snoozed_until_ms) j["snoozed_until_ms"] = *s.snoozed_until_ms;
  j["mic_rule"] = s.mic_rule;
  j["hook_claude"] = s.hook_claude;
  j["hook_codex"] = s.hook_codex;
  j["hook_seen"] = s.hook_seen;
  // The replace handler puts a substitute character where a string is not valid UTF-8; the default
  // handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string hook_folder_text(const std::optional<std::filesystem::path>& folder,
                             const std::optional<std::string>& home) {
  if (!folder) return {};
  const std::string path = folder->string();
  if (home && !home->empty()) {
    std::string base = *home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // The slash check keeps /home/petra from matching the home /home/pet. The home folder itself
    // has nothing after the slash and stays a whole path.
    if (path.size() > base.size() + 1 && path.starts_with(base) && path[base.size()] == '/') {
      return utils::to_utf8_lossy(std::string(HOME_PREFIX) + path.substr(base.size() + 1));
    }
  }
  return utils::to_utf8_lossy(path);
}

std::string hook_claude(std::string_view folder_text) {
  // Doubled braces are how fmt writes a single one. The command goes in as an argument, so braces
  // in a folder name are not read as placeholders.
  return fmt::format(
      "{{\n"
      "  \"hooks\": {{\n"
      "    \"Stop\": [{{ \"hooks\": [{{ \"type\": \"command\", \"command\": \"{}\" }}] }}],\n"
      "    \"Notification\": [{{ \"matcher\": \"permission_prompt|elicitation_dialog\", \"hooks\": [{{ \"type\": "
      "\"command\", \"command\": \"{}\" }}] }}]\n"
      "  }}\n"
      "}}",
      marker_command(folder_text, "done"), marker_command(folder_text, "needs_you"));
}

std::string hook_codex(std::string_view folder_text) {
  // sh -c takes the word after the command as $0, so an argument appended after it lands in $1,
  // which the command ignores.
  return fmt::format("notify = [\"/bin/sh\", \"-c\", \"{}\", \"mirn\"]", marker_command(folder_text, "done"));
}

}  // namespace roam
