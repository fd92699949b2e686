#pragma once
// The content-security policies of the pages. A policy is a map from directive to its
// sources; the header text lists the directives in the map's order, which no reader may
// depend on.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace config {

using SecurityPolicy = std::map<std::string, std::vector<std::string>, std::less<>>;

// What release builds serve: no inline scripts, scripts and connections to the bridge only.
const SecurityPolicy& production_policy();

// Directives the asset server never amends with nonces or hashes: a nonce or hash in
// style-src would switch its 'unsafe-inline' off, which the pages' inline styles need.
inline constexpr std::array<std::string_view, 1> POLICY_AMENDMENT_EXCEPTIONS = {"style-src"};

// The policy in force: the production one, or, in a build made for the development
// server, the development one.
const SecurityPolicy& active_policy();

// "<directive> <source> <source>; <directive> …"
std::string policy_header(const SecurityPolicy& policy);

}  // namespace config
