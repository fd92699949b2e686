#pragma once
// The two URL questions of the Google sign-in: may the service's sign-in address be handed
// to the browser, and which code did the browser's redirect carry.
#include <optional>
#include <string>
#include <string_view>

namespace google {

// True when `text` parses as an absolute URL the way browsers parse addresses (the WHATWG
// URL rules, which lower-case the scheme and check the host and port) and its scheme is
// `scheme`. `scheme` is one of the lower-case schemes with an authority: "http", "https",
// "ws", "wss", "ftp".
bool parses_with_scheme(std::string_view text, std::string_view scheme);

// The service's sign-in address may go to the browser: an absolute https URL without
// control characters. (Nothing starting with "-" parses as one, so the browser never
// mistakes it for an option.)
bool google_url_ok(std::string_view url);

// The value of the first query parameter named exactly "code", read as a form-encoded
// query ("+" is a space, percent escapes decoded, invalid UTF-8 replaced by U+FFFD);
// nothing when the URL has no query or no such parameter.
std::optional<std::string> query_code(std::string_view url);

}  // namespace google
