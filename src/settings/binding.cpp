#include "settings/binding.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"
#include "settings/binding_forms.hpp"
#include "settings/reasons.hpp"
#include "settings/record_reader.hpp"
#include "settings/texts.hpp"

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

// Unicode White_Space, the set trimming uses throughout.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 scalar at `i`; malformed bytes count as a non-space scalar.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  const std::size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (need == 1 || i + need > s.size()) return 0xFFFD;
  char32_t c = b0 & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  length = need;
  return c;
}

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, i, length))) return false;
    i += length;
  }
  return true;
}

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
  if (is_blank(binding.current_binding)) return true;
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
