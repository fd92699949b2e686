/*
 * Works out the origin that request paths are appended to: the build's setting, cleaned by
 * normalize_origin, or in builds with test hooks an environment value that also passes the
 * loopback check.
 */
#include "api/base.hpp"

#include <cstdlib>

#include "utils/unicode.hpp"

#ifndef MIRN_API_ORIGIN
#define MIRN_API_ORIGIN "https://api.mirn.app"
#endif

namespace api {

namespace {

constexpr std::string_view HTTPS = "https://";

}  // namespace

std::string_view default_origin() {
  return MIRN_API_ORIGIN;
}

std::string normalize_origin(std::string_view text, std::string_view fallback) {
  std::string_view origin = utils::trim(text);
  if (!origin.starts_with(HTTPS)) return std::string(fallback);
  while (origin.ends_with('/')) origin.remove_suffix(1);
  if (origin.empty()) return std::string(fallback);
  return std::string(origin);
}

bool is_loopback_origin(std::string_view origin) {
  if (!origin.starts_with(HTTPS)) return false;
  std::string_view rest = origin.substr(HTTPS.size());
  for (const std::string_view host : {"127.0.0.1", "[::1]", "localhost"}) {
    if (!rest.starts_with(host)) continue;
    const std::string_view tail = rest.substr(host.size());
    if (tail.empty()) return true;
    // Only a colon with digits may follow the host: "localhost:8443" passes, while
    // "localhost.example" fails at the dot and "localhost:" for want of a digit.
    if (tail.front() != ':' || tail.size() == 1) return false;
    return tail.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

std::string api_base() {
  const std::string configured = normalize_origin(default_origin(), "https://api.mirn.app");
#ifdef MIRN_TEST_HOOKS
  if (const char* test = std::getenv("MIRN_TEST_API_ORIGIN"); test != nullptr) {
    // An unusable value becomes the configured origin here, so either outcome of the loopback test
    // then returns that origin.
    std::string origin = normalize_origin(test, configured);
    if (is_loopback_origin(origin)) return origin;
  }
#endif
  return configured;
}

}  // namespace api
