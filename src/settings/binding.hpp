#pragma once
// One hotkey of the application and the map of them that the settings record keeps.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

#include "utils/error.hpp"

namespace settings {

struct AppSettings;

struct ShortcutBinding {
  std::string id;
  std::string name;
  std::string description;
  std::string default_binding;
  // The key in effect, in the hotkey engine's notation; empty means no key.
  std::string current_binding;
  bool operator==(const ShortcutBinding&) const = default;
};

// Binding id to binding. Ids the system does not know are kept; the map key need not
// equal the binding's own id.
using Bindings = std::map<std::string, ShortcutBinding>;

// The answer of the binding change and reset commands: success with the stored binding,
// or a refusal with its reason.
struct BindingResponse {
  bool success = false;
  std::optional<ShortcutBinding> binding;
  std::optional<std::string> error;
  bool operator==(const BindingResponse&) const = default;
};

// The seven bindings of a first run, keyed by id.
Bindings default_bindings();

// Object form (all five members required, others skipped) or the array of the five
// strings in declaration order.
[[nodiscard]] utils::Result<ShortcutBinding> read_binding(const json::Value& value);
[[nodiscard]] utils::Result<Bindings> read_bindings(const json::Value& value);

// Compact text: id, name, description, default_binding, current_binding.
std::string write_binding_json(const ShortcutBinding& binding);

// The command answer: a response as compact JSON text, or the error text unchanged.
std::expected<std::string, std::string> write_binding_response(
    const std::expected<BindingResponse, std::string>& outcome);

// True when registration code must skip the binding: a blank key, a feature switch that
// is off, or a key that repeats the dictation key.
bool binding_is_inactive(const AppSettings& settings, const ShortcutBinding& binding);

}  // namespace settings
