/*
 * Builds the tray's item list and tooltip from a menu model, without touching the platform. The
 * body is filled first, from the pet group down to quit, while warnings are collected apart and
 * put in front at the end. The item ids are the contract with on_menu_event, which compares the
 * same strings, so an id must change in both places.
 */
#include "tray/menu.hpp"

#include "tray_i18n/tray_i18n.hpp"

namespace tray {

namespace {

using platform::TrayMenuItem;

TrayMenuItem item(std::string id, std::string text, bool enabled = true,
                  std::optional<std::string> accelerator = std::nullopt) {
  TrayMenuItem out;
  out.id = std::move(id);
  out.text = std::move(text);
  out.enabled = enabled;
  out.accelerator = std::move(accelerator);
  return out;
}

TrayMenuItem separator() {
  TrayMenuItem out;
  out.separator = true;
  return out;
}

// Adds nothing when the pet is not out. The closing separator belongs to the group, so without a
// pet the body starts straight at the account item.
void add_pet_group(std::vector<TrayMenuItem>& items, const TrayMenuPart& m, const tray_i18n::TrayStrings& t) {
  if (!m.pet_out) return;
  if (!m.pet_hidden) {
    items.push_back(item("pet_hide_hour", t.petHideHour));
    items.push_back(item("pet_hide_tomorrow", t.petHideTomorrow));
  } else {
    items.push_back(item("pet_show", t.petShow));
  }
  items.push_back(item("pet_off", t.petOff));
  if (m.pet_display_blocked) items.push_back(item("pet_allow_display", t.petAllowDisplay));
  items.push_back(item("pet_settings", t.petSettings));
  items.push_back(separator());
}

// The logged-out text replaces the ready text altogether, so the key label is shown only while
// logged in.
std::string account_text(const TrayMenuPart& m, const tray_i18n::TrayStrings& t) {
  if (m.logged_out) return t.loggedOut;
  return tray_i18n::fill_placeholders(t.ready, {{"key", m.key_label}});
}

std::string update_text(const TrayMenuPart& m, const tray_i18n::TrayStrings& t) {
  if (!m.update_version) return t.checkUpdates;
  return tray_i18n::fill_placeholders(t.updateReady, {{"version", *m.update_version}});
}

}  // namespace

BuiltMenu build_menu(const TrayMenuPart& m, const std::string& version_text, bool updates_locked) {
  const auto t = tray_i18n::tr(m.language);
  BuiltMenu out;
  auto& items = out.items;
  add_pet_group(items, m, t);
  items.push_back(item("account", account_text(m, t)));
  // Disabled because it is information only: on_menu_event has no branch for "stats", nor for
  // "version" below.
  if (m.stats_line) items.push_back(item("stats", *m.stats_line, false));
  items.push_back(separator());
  if (m.busy) {
    items.push_back(item("cancel", t.cancel));
    items.push_back(separator());
  }
  items.push_back(item("paste_last_transcript", t.pasteLastTranscript, true, "Ctrl+Cmd+V"));
  items.push_back(item("history", t.history));
  items.push_back(separator());
  items.push_back(item("settings", t.settings, true, "Cmd+,"));
  // Two separate switches: locked updates remove the item, while turned-off update checks leave it
  // visible but greyed out.
  if (!updates_locked) items.push_back(item("check_updates", update_text(m, t), m.updates_enabled));
  items.push_back(item("help", t.help));
  items.push_back(separator());
  items.push_back(item("version", version_text, false));
  items.push_back(item("quit", t.quit, true, "Cmd+Q"));

  out.tooltip = version_text;
  // With both warnings the menu shows accessibility first, then secure input; the tooltip names
  // them the other way round, each after " — " behind the version text.
  std::vector<TrayMenuItem> top;
  if (m.accessibility_missing) {
    top.push_back(item("open_ax_settings", t.axMissing));
    top.push_back(separator());
  }
  if (m.secure_input_warning) {
    // A language without its own warning text shows the English one.
    auto text = t.secureInputWarning.empty() ? tray_i18n::tr("en").secureInputWarning : t.secureInputWarning;
    // The tooltip must take the text before the next line moves it into the item.
    out.tooltip += " — " + text;
    top.push_back(item("secure_input_warning", std::move(text)));
    top.push_back(separator());
  }
  if (m.accessibility_missing) out.tooltip += " — " + t.axMissing;
  items.insert(items.begin(), top.begin(), top.end());
  return out;
}

}  // namespace tray
