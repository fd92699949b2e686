/*
 * Counts one working address family as online: with no IPv4 route but an IPv6 one, the answer is
 * false.
 */
#include "pipeline/offline.hpp"

#include "platform/reachability.hpp"

namespace pipeline {

bool offline_probe(platform::Reachability& net, std::string_view local, std::string_view target) {
  return net.can_route(std::string(local), std::string(target));
}

bool offline_now(platform::Reachability& net) {
  if (offline_probe(net, PROBE_V4_LOCAL, PROBE_V4_TARGET)) return false;
  return !offline_probe(net, PROBE_V6_LOCAL, PROBE_V6_TARGET);
}

}  // namespace pipeline
