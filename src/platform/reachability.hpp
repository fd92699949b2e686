#pragma once
// Whether the system has a route to an address: a UDP socket bound to a local address is
// connected to a target, which only makes the system pick a route; nothing is sent.
#include <string>

namespace platform {

class Reachability {
 public:
  virtual ~Reachability() = default;
  // `local` and `target` are "host:port" texts ("0.0.0.0:0", "[2001:db8::1]:443"). False
  // for every failure (resolution, socket, bind, connect). Any thread; answers at once.
  virtual bool can_route(const std::string& local, const std::string& target) = 0;
};

}  // namespace platform
