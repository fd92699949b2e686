#pragma once
// Host checks of the browser URL rules, for the authority of a URL with a special scheme.
#include <string>
#include <string_view>

namespace google::detail {

// True when the host text (between the authority's "@" and its port) is a valid host of a
// URL with a special scheme: a bracketed IPv6 address, or a domain that maps to ASCII
// without forbidden code points and, when it ends in a number, is a valid IPv4 address.
bool host_parses(std::string_view host);

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace google::detail
