#pragma once
// The bridge's own texts, answered to pages as JSON strings.
#include <string>
#include <string_view>

namespace bridge {

// The rejection of a command whose subsystem has no handler yet.
inline constexpr std::string_view NOT_IMPLEMENTED = "not_implemented";

std::string command_not_found(std::string_view name);    // Command {} not found
std::string command_not_allowed(std::string_view name);  // Command {} not allowed by ACL

}  // namespace bridge
