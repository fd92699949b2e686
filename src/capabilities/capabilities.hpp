#pragma once
// Which window may call which framework or plugin service. The table is fixed at build
// time; the framework checks every `plugin:<plugin>|<command>` call against it before
// the plugin sees the call. The application's own commands are not checked here.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.hpp"

namespace capabilities {

struct Grant {
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels (none used)
  bool local_only = true;             // the page must come from the app's own origin
};

struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Command key ("plugin:updater|check") → its grants.
const std::map<std::string, std::vector<Grant>, std::less<>>& allowed_commands();

// Plugins compiled into the application; a key naming another plugin is unknown.
const std::vector<std::string>& known_plugins();

// Who is calling: the receiving web view's window label and whether the page is ours.
struct Caller {
  std::string_view window_label;
  bool local_origin = false;
};

// Ok, or the refusal the page's promise is rejected with: code "not_allowed" with the
// detail "Command <key> not allowed by ACL", or "not_found" with "Command <key> not found"
// for a key no plugin knows. The detail is the text the page receives.
[[nodiscard]] utils::Result<void> check(std::string_view command_key, const Caller& caller);

// The opener's global scope: mailto, tel, http and https addresses only.
const Scope& opener_scope();
bool opener_allows(std::string_view url);

// `*` matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace capabilities
