#include "config/security_policy.hpp"

namespace config {

const SecurityPolicy& production_policy() {
  // img-src admits data: because downloaded pet strips reach the pages as data URLs.
  static const SecurityPolicy policy{
      {"base-uri", {"'none'"}},
      {"connect-src", {"ipc:", "http://ipc.localhost"}},
      {"default-src", {"'self'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"img-src", {"'self'", "data:"}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
  return policy;
}

#ifdef MIRN_DEV_SERVER
// Only builds made for the live-reload server carry this policy: it lets the pages open
// the server's socket and run the inline scripts the server injects.
static const SecurityPolicy& development_policy() {
  static const SecurityPolicy policy = [] {
    SecurityPolicy dev = production_policy();
    dev["connect-src"].push_back("ws://localhost:1420");
    dev["script-src"].push_back("'unsafe-inline'");
    return dev;
  }();
  return policy;
}

const SecurityPolicy& active_policy() {
  return development_policy();
}
#else
const SecurityPolicy& active_policy() {
  return production_policy();
}
#endif

std::string policy_header(const SecurityPolicy& policy) {
  std::string header;
  for (const auto& [directive, sources] : policy) {
    if (!header.empty()) header += "; ";
    header += directive;
    for (const auto& source : sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace config
