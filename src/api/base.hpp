#pragma once
// The web service's base origin: an https origin without white space around it and
// without a trailing "/", so that a path beginning with "/" is appended directly.
#include <string>
#include <string_view>

namespace api {

// The product's origin, a build setting.
std::string_view default_origin();

// Trims, requires the "https://" prefix and removes trailing "/"; anything unusable gives
// `fallback`.
std::string normalize_origin(std::string_view text, std::string_view fallback);

// The process's origin. In builds with the test hooks, MIRN_TEST_API_ORIGIN replaces it
// when it names an https origin on the loopback interface.
std::string api_base();

// True for "https://127.0.0.1[:port]", "https://[::1][:port]" and "https://localhost[:port]".
bool is_loopback_origin(std::string_view origin);

}  // namespace api
