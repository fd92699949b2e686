/*
 * Registers the handlers through which the page changes delivery settings, lists typing tools and
 * starts the input simulator. A setting handler reads one argument, turns it into the stored type
 * and writes a single field through the store's apply_change. The with_arg wrapper serves the
 * handlers with one required argument, while the last three work on the call and answer it
 * themselves. Handlers run after the installing function has returned, so what they capture must
 * still be alive then.
 */
#include "delivery/settings_commands.hpp"

#include "bridge/handlers.hpp"
#include "delivery/keystrokes.hpp"
#include "delivery/log_targets.hpp"
#include "json/read.hpp"
#include "settings/enums.hpp"
#include "settings/store.hpp"

namespace delivery {

namespace {

using bridge::CommandId;
using bridge::with_arg;

// The stored value for a text argument: its variant, or the first with the warning.
template <typename E>
E choice_or_first(const std::string& text, const char* warning) {
  if (auto value = settings::from_wire_name<E>(text)) return *value;
  // The format is a parameter and can't be checked at compile time, hence fmt::runtime; each
  // warning passed in must hold one placeholder, for the rejected text.
  LOG_SHORTCUT_WARN("{}", fmt::format(fmt::runtime(warning), text));
  // Relies on the enumerator with value 0 being the default that the warning names; reordering an
  // enum would change the fallback without changing the message.
  return static_cast<E>(0);
}

template <typename Change>
bridge::Handler bool_setting(settings::SettingsStore& store, Change change) {
  // The store is captured by reference and the change by value, since the lambda passed as change
  // is a temporary that is gone when the handler runs.
  return with_arg("enabled", json::read_bool, [&store, change](bool on) {
    return store.apply_change([&](settings::AppSettings& s) { change(s, on); });
  });
}

}  // namespace

void install_settings_commands(bridge::Dispatcher& d, settings::SettingsStore& store, std::shared_ptr<Core> core) {
  using settings::AppSettings;
  // The text becomes an enum before apply_change is called, so an unknown text is no error for the
  // page: the fallback is stored in place of the earlier choice.
  d.set(CommandId::change_paste_method_setting, with_arg("method", json::read_string, [&store](const std::string& m) {
          auto v = choice_or_first<settings::PasteMethod>(m, "Invalid paste method '{}', defaulting to ctrl_v");
          return store.apply_change([v](AppSettings& s) { s.paste_method = v; });
        }));
  d.set(CommandId::change_auto_submit_key_setting, with_arg("key", json::read_string, [&store](const std::string& k) {
          auto v = choice_or_first<settings::AutoSubmitKey>(k, "Invalid auto submit key '{}', defaulting to enter");
          return store.apply_change([v](AppSettings& s) { s.auto_submit_key = v; });
        }));
  d.set(CommandId::change_clipboard_handling_setting,
        with_arg("handling", json::read_string, [&store](const std::string& h) {
          auto v = choice_or_first<settings::ClipboardHandling>(
              h, "Invalid clipboard handling '{}', defaulting to dont_modify");
          return store.apply_change([v](AppSettings& s) { s.clipboard_handling = v; });
        }));
  d.set(CommandId::change_typing_tool_setting, with_arg("tool", json::read_string, [&store](const std::string& t) {
          auto v = choice_or_first<settings::TypingTool>(t, "Invalid typing tool '{}', defaulting to auto");
          return store.apply_change([v](AppSettings& s) { s.typing_tool = v; });
        }));
  // Numbers are stored as read, zero included; the fallback exists for texts only.
  d.set(CommandId::change_paste_delay_ms_setting, with_arg("ms", json::read_u64, [&store](std::uint64_t ms) {
          return store.apply_change([ms](AppSettings& s) { s.paste_delay_ms = ms; });
        }));
  d.set(CommandId::change_paste_delay_after_ms_setting, with_arg("ms", json::read_u64, [&store](std::uint64_t ms) {
          return store.apply_change([ms](AppSettings& s) { s.paste_delay_after_ms = ms; });
        }));
  d.set(CommandId::change_reliable_paste_setting,
        bool_setting(store, [](AppSettings& s, bool on) { s.reliable_paste = on; }));
  d.set(CommandId::change_append_trailing_space_setting,
        bool_setting(store, [](AppSettings& s, bool on) { s.append_trailing_space = on; }));
  d.set(CommandId::change_auto_submit_setting,
        bool_setting(store, [](AppSettings& s, bool on) { s.auto_submit = on; }));
  // Takes the call itself because the path may be left out. Each failure returns with its own
  // rejection, and only a stored path reaches resolve_null, so the call is answered once.
  d.set(CommandId::change_external_script_path_setting, [&store](bridge::Call call) {
    auto path = call.optional_arg("path", json::read_string);
    if (!path) return call.reject(path.error());
    if (auto stored = store.apply_change([&](AppSettings& s) { s.external_script_path = *path; }); !stored) {
      return call.reject_text(stored.error());
    }
    call.resolve_null();
  });
  d.set(CommandId::get_available_typing_tools, [](bridge::Call call) { call.resolve_json("[\"auto\"]"); });
  // Holds its own shared pointer to the core, which keeps the core alive for as long as this
  // handler is registered.
  d.set(CommandId::initialize_enigo, [core](bridge::Call call) {
    if (auto done = input::initialize_input_simulator(*core); !done) return call.reject_text(done.error());
    call.resolve_null();
  });
}

}  // namespace delivery
