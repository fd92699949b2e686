#pragma once
// The real probe over BSD sockets. Plain POSIX, so it lives beside the interface, where
// tests can run it on loopback.
#include "platform/reachability.hpp"

namespace platform {

class UdpReachability final : public Reachability {
 public:
  bool can_route(const std::string& local, const std::string& target) override;
};

}  // namespace platform
