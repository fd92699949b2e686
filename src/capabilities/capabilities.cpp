/*
 * Decides whether a window may make a plugin call and whether an address may be opened. Both
 * answers come from tables parsed out of GRANTS_JSON on first use and unchanged afterwards: check
 * looks up the command key and matches the caller's window label against its grants, opener_allows
 * matches the address against the allow and deny patterns.
 */
#include "capabilities/capabilities.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "utils/error_codes.hpp"

namespace capabilities {

extern const std::string_view GRANTS_JSON;

namespace {

struct Tables {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::vector<std::string> plugins;
  Scope opener;
};

// The grants are build-time data; reading them can only fail on a broken build, which
// the tests catch.
const Tables& tables() {
  // A function-local static is built once, even when threads race for the first call.
  static const Tables resolved = [] {
    const auto data = nlohmann::json::parse(GRANTS_JSON);
    Tables t;
    for (const auto& group : data.at("grants")) {
      Grant grant{
          .windows = data.at("windows").at(group.at("windows").get<std::string>()), .webviews = {}, .local_only = true};
      for (const auto& command : group.at("commands")) {
        // Each command gets its own copy of the group's grant; a command named by several groups
        // collects several, and one that fits is enough.
        t.allowed[fmt::format("plugin:{}|{}", group.at("plugin").get<std::string>(), command.get<std::string>())]
            .push_back(grant);
      }
    }
    t.plugins = data.at("plugins").get<std::vector<std::string>>();
    t.opener = {data.at("opener_scope").at("allow"), data.at("opener_scope").at("deny")};
    return t;
  }();
  return resolved;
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
  return tables().allowed;
}

const std::vector<std::string>& known_plugins() {
  return tables().plugins;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-track point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  // A star first matches nothing; on a later mismatch it takes one more character and the rest is
  // tried again. For "a*bc" on "abbc", "c" fails against the second "b", the star takes the first
  // "b", and "bc" matches.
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
    // A listed key that no grant fits, or an unlisted key of a known plugin, falls through to the
    // ACL refusal; NOT_FOUND is for the other unlisted keys.
    if (granted) return {};
  } else if (!is_known_plugin(command_key)) {
    return utils::fail(utils::NOT_FOUND, fmt::format("Command {} not found", command_key));
  }
  return utils::fail(utils::NOT_ALLOWED, fmt::format("Command {} not allowed by ACL", command_key));
}

const Scope& opener_scope() {
  return tables().opener;
}

bool opener_allows(std::string_view url) {
  const auto& scope = opener_scope();
  auto matches = [&](std::string_view pattern) { return glob_match(pattern, url); };
  // A deny match overrides allow, and an address that no allow pattern matches is refused.
  return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

}  // namespace capabilities
