/*
 * Makes, reads and writes shortcut bindings, and decides which of them are out of use under the
 * current settings. default_bindings() turns the table in texts into the map of a first run, and
 * read_bindings() fills the same kind of map from stored JSON. Both written forms come from
 * binding_object(), and the command answers build their text from the ordered one.
 * binding_is_inactive() looks at the feature switches and at the dictation key in the whole
 * settings record.
 */
#include "settings/binding.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/write.hpp"
#include "settings/app_settings.hpp"
#include "settings/binding_forms.hpp"
#include "settings/texts.hpp"
#include "utils/unicode.hpp"

namespace settings {
namespace {

// The key fills both default_binding and current_binding, so a new binding starts unchanged from
// its default.
ShortcutBinding make_default(std::string_view id, std::string_view name, std::string_view description,
                             std::string_view key) {
  return ShortcutBinding{std::string(id), std::string(name), std::string(description), std::string(key),
                         std::string(key)};
}

}  // namespace

Bindings default_bindings() {
  Bindings out;
  for (const auto& d : texts::DEFAULT_BINDINGS) {
    // emplace() keeps the entry already there, so of two table rows with one id the first would
    // win.
    out.emplace(std::string(d.id), make_default(d.id, d.name, d.description, d.key));
  }
  return out;
}

utils::Result<ShortcutBinding> read_binding(const json::Value& value) {
  ShortcutBinding b;
  // Every member is required; there is no default binding to fall back on.
  auto read =
      json::read_struct(value, "ShortcutBinding",
                        {json::field("id", b.id, json::read_string), json::field("name", b.name, json::read_string),
                         json::field("description", b.description, json::read_string),
                         json::field("default_binding", b.default_binding, json::read_string),
                         json::field("current_binding", b.current_binding, json::read_string)});
  if (!read) return std::unexpected(std::move(read.error()));
  return b;
}

utils::Result<Bindings> read_bindings(const json::Value& value) {
  return json::read_string_map(value, read_binding);
}

namespace {

// One body for both JSON types keeps their members alike. The order of the assignments shows only
// in the ordered type.
template <typename J>
J binding_object(const ShortcutBinding& b) {
  J out = J::object();
  out["id"] = b.id;
  out["name"] = b.name;
  out["description"] = b.description;
  out["default_binding"] = b.default_binding;
  out["current_binding"] = b.current_binding;
  return out;
}

}  // namespace

namespace detail {

json::Value binding_value(const ShortcutBinding& b) {
  return binding_object<json::Value>(b);
}
json::OrderedValue binding_text(const ShortcutBinding& b) {
  return binding_object<json::OrderedValue>(b);
}

}  // namespace detail

std::string write_binding_json(const ShortcutBinding& binding) {
  return json::dump(detail::binding_text(binding));
}

std::expected<std::string, std::string> write_binding_response(
    const std::expected<BindingResponse, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  json::OrderedValue out = json::OrderedValue::object();
  out["success"] = outcome->success;
  // A missing binding or error is written as null, so the answer has the same three keys on
  // success and on failure.
  out["binding"] = outcome->binding ? detail::binding_text(*outcome->binding) : json::OrderedValue(nullptr);
  out["error"] = outcome->error ? json::OrderedValue(*outcome->error) : json::OrderedValue(nullptr);
  return json::dump(out);
}

bool binding_is_inactive(const AppSettings& settings, const ShortcutBinding& binding) {
  // A blank key, such as two spaces, makes any binding inactive, whatever its switch says.
  if (utils::trim(binding.current_binding).empty()) return true;
  const std::string& id = binding.id;
  if (id == "command" && !settings.voice_command_enabled) return true;
  if (id == "paste_last" && !settings.paste_last_enabled) return true;
  if (id == "open_notes" && !settings.notes_hotkey_enabled) return true;
  // Only these ids give way to the dictation key. "transcribe" must stay out of the list: it would
  // be compared with itself, match, and count as inactive.
  const bool may_repeat_dictation_key =
      id == "command" || id == "paste_last" || id == "open_notes" || id == "transcribe_2" || id == "transcribe_3";
  if (!may_repeat_dictation_key) return false;
  const auto dictation = settings.bindings.find("transcribe");
  // With "transcribe" and "transcribe_2" both on "f5", "transcribe_2" is inactive and "transcribe"
  // keeps the key. The texts are compared exactly, so another spelling of the same key does not
  // match, and without a "transcribe" entry the binding stays active.
  return dictation != settings.bindings.end() && dictation->second.current_binding == binding.current_binding;
}

}  // namespace settings
