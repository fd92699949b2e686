#include "settings/binding.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"
#include "settings/binding_forms.hpp"
#include "settings/reasons.hpp"
#include "settings/record_reader.hpp"
#include "settings/texts.hpp"
#include "utils/unicode.hpp"

namespace settings {
namespace {

namespace reasons = detail::reasons;
using detail::assign;
using detail::FieldReader;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

constexpr std::array<FieldReader<ShortcutBinding>, 5> BINDING_FIELDS{{
    {"id", [](const Json& v, ShortcutBinding& r) { return assign(reasons::read_string(v), r.id); }},
    {"name", [](const Json& v, ShortcutBinding& r) { return assign(reasons::read_string(v), r.name); }},
    {"description",
     [](const Json& v, ShortcutBinding& r) { return assign(reasons::read_string(v), r.description); }},
    {"default_binding",
     [](const Json& v, ShortcutBinding& r) { return assign(reasons::read_string(v), r.default_binding); }},
    {"current_binding",
     [](const Json& v, ShortcutBinding& r) { return assign(reasons::read_string(v), r.current_binding); }},
}};

ShortcutBinding make_default(std::string_view id, std::string_view name,
                             std::string_view description, std::string_view key) {
  return ShortcutBinding{std::string(id), std::string(name), std::string(description),
                         std::string(key), std::string(key)};
}

}  // namespace

Bindings default_bindings() {
  Bindings out;
  for (const auto& d : texts::DEFAULT_BINDINGS) {
    out.emplace(std::string(d.id), make_default(d.id, d.name, d.description, d.key));
  }
  return out;
}

utils::Result<ShortcutBinding> read_binding(const Json& value) {
  return detail::read_record<ShortcutBinding>(value, "ShortcutBinding", BINDING_FIELDS, {},
                                              detail::Missing::Fail);
}

utils::Result<Bindings> read_bindings(const Json& value) {
  if (!value.is_object()) return std::unexpected(reasons::invalid_type(value, "a map"));
  Bindings out;
  for (const auto& [id, member] : value.items()) {
    auto binding = read_binding(member);
    if (!binding) return std::unexpected(binding.error());
    out.emplace(id, std::move(*binding));
  }
  return out;
}

namespace detail {

Json binding_value(const ShortcutBinding& b) {
  Json out = Json::object();
  out["id"] = b.id;
  out["name"] = b.name;
  out["description"] = b.description;
  out["default_binding"] = b.default_binding;
  out["current_binding"] = b.current_binding;
  return out;
}

OJson binding_text(const ShortcutBinding& b) {
  OJson out = OJson::object();
  out["id"] = b.id;
  out["name"] = b.name;
  out["description"] = b.description;
  out["default_binding"] = b.default_binding;
  out["current_binding"] = b.current_binding;
  return out;
}

}  // namespace detail

std::string write_binding_json(const ShortcutBinding& binding) {
  return reasons::dump_compact(detail::binding_text(binding));
}

std::expected<std::string, std::string> write_binding_response(
    const std::expected<BindingResponse, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  OJson out = OJson::object();
  out["success"] = outcome->success;
  out["binding"] = outcome->binding ? detail::binding_text(*outcome->binding) : OJson(nullptr);
  out["error"] = outcome->error ? OJson(*outcome->error) : OJson(nullptr);
  return reasons::dump_compact(out);
}

bool binding_is_inactive(const AppSettings& settings, const ShortcutBinding& binding) {
  if (utils::trim(binding.current_binding).empty()) return true;
  const std::string& id = binding.id;
  if (id == "command" && !settings.voice_command_enabled) return true;
  if (id == "paste_last" && !settings.paste_last_enabled) return true;
  if (id == "open_notes" && !settings.notes_hotkey_enabled) return true;
  const bool may_repeat_dictation_key = id == "command" || id == "paste_last" ||
                                        id == "open_notes" || id == "transcribe_2" ||
                                        id == "transcribe_3";
  if (!may_repeat_dictation_key) return false;
  const auto dictation = settings.bindings.find("transcribe");
  return dictation != settings.bindings.end() &&
         dictation->second.current_binding == binding.current_binding;
}

}  // namespace settings
