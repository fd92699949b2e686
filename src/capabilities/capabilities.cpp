#include "capabilities/capabilities.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "config/identity.hpp"

namespace capabilities {

namespace {

using Commands = std::vector<std::string_view>;

struct PluginGrant {
  std::string_view plugin;
  Commands commands;
  bool main_only;
};

// Each plugin's default permission set; the window groups grant getters only, so the
// native core alone moves, shows and hides windows. Of `os` only the locale is granted.
const std::vector<PluginGrant>& grant_table() {
  static const std::vector<PluginGrant> table{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "framework_version"},
       false},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, false},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, false},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       false},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       false},
      {"resources", {"close"}, false},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       false},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, false},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"},
       false},
      {"os", {"locale"}, false},
      {"macos-permissions",
       {"check_accessibility_permission", "check_camera_permission", "check_full_disk_access_permission",
        "check_input_monitoring_permission", "check_microphone_permission", "check_screen_recording_permission",
        "request_accessibility_permission", "request_camera_permission", "request_full_disk_access_permission",
        "request_input_monitoring_permission", "request_microphone_permission", "request_screen_recording_permission"},
       true},
      {"opener", {"open_url", "reveal_item_in_dir"}, true},
      {"process", {"exit", "restart"}, true},
      {"updater", {"check", "download", "download_and_install", "install"}, true},
  };
  return table;
}

bool is_known_plugin(std::string_view command_key) {
  if (!command_key.starts_with("plugin:")) return false;
  auto rest = command_key.substr(7);
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  return std::ranges::find(known_plugins(), rest.substr(0, bar)) != known_plugins().end();
}

}  // namespace

const std::map<std::string, std::vector<Grant>, std::less<>>& allowed_commands() {
  static const auto resolved = [] {
    std::map<std::string, std::vector<Grant>, std::less<>> map;
    for (const auto& group : grant_table()) {
      Grant grant{.windows = {config::MAIN_WINDOW}, .webviews = {}, .local_only = true};
      if (!group.main_only) grant.windows.push_back(config::OVERLAY_WINDOW);
      for (auto command : group.commands) {
        map[fmt::format("plugin:{}|{}", group.plugin, command)].push_back(grant);
      }
    }
    return map;
  }();
  return resolved;
}

std::span<const std::string_view> known_plugins() {
  static constexpr std::array<std::string_view, 22> PLUGINS{"app",
                                                            "event",
                                                            "image",
                                                            "menu",
                                                            "path",
                                                            "resources",
                                                            "tray",
                                                            "webview",
                                                            "window",
                                                            "autostart",
                                                            "clipboard-manager",
                                                            "dialog",
                                                            "fs",
                                                            "global-shortcut",
                                                            "log",
                                                            "macos-permissions",
                                                            "notification",
                                                            "opener",
                                                            "os",
                                                            "process",
                                                            "store",
                                                            "updater"};
  return PLUGINS;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-track point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

utils::Result<void> check(std::string_view command_key, const Caller& caller) {
  const auto& allowed = allowed_commands();
  if (auto it = allowed.find(command_key); it != allowed.end()) {
    bool granted = std::ranges::any_of(it->second, [&](const Grant& grant) {
      return (caller.local_origin || !grant.local_only) &&
             std::ranges::any_of(grant.windows,
                                 [&](std::string_view pattern) { return glob_match(pattern, caller.window_label); });
    });
    if (granted) return {};
  } else if (!is_known_plugin(command_key)) {
    return utils::fail("not_found", fmt::format("Command {} not found", command_key));
  }
  return utils::fail("not_allowed", fmt::format("Command {} not allowed by ACL", command_key));
}

const Scope& opener_scope() {
  static const Scope scope{.allow = {"mailto:*", "tel:*", "http://*", "https://*"}, .deny = {}};
  return scope;
}

bool opener_allows(std::string_view url) {
  const auto& scope = opener_scope();
  auto matches = [&](std::string_view pattern) { return glob_match(pattern, url); };
  return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

}  // namespace capabilities
