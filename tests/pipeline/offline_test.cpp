// Whether the machine is offline: the order of the two probes against a scripted route
// table, and the real probe over loopback.
#include "pipeline/offline.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/reachability.hpp"
#include "platform/udp_reachability.hpp"

namespace pipeline {
namespace {

// Routes exist to the listed targets only; records what was probed.
class Routes final : public platform::Reachability {
 public:
  explicit Routes(std::vector<std::string> reachable) : reachable_(std::move(reachable)) {}
  bool can_route(const std::string& local, const std::string& target) override {
    probed.push_back(local + " -> " + target);
    return std::find(reachable_.begin(), reachable_.end(), target) != reachable_.end();
  }
  std::vector<std::string> probed;

 private:
  std::vector<std::string> reachable_;
};

TEST(Offline, IPv4FirstThenIPv6) {
  struct Case {
    std::string name;
    std::vector<std::string> reachable;
    bool offline;
    std::vector<std::string> probed;
  };
  const std::string v4 = "0.0.0.0:0 -> 192.0.2.1:443";
  const std::string v6 = "[::]:0 -> [2001:db8::1]:443";
  const std::vector<Case> cases{
      {"IPv4 route: online, IPv6 not asked", {"192.0.2.1:443"}, false, {v4}},
      {"IPv6 only: online", {"[2001:db8::1]:443"}, false, {v4, v6}},
      {"no route at all: offline", {}, true, {v4, v6}},
  };
  for (const auto& c : cases) {
    Routes routes(c.reachable);
    EXPECT_EQ(offline_now(routes), c.offline) << c.name;
    EXPECT_EQ(routes.probed, c.probed) << c.name;
  }
}

TEST(Offline, TheRealProbeConnectsWithoutSending) {
  platform::UdpReachability udp;
  struct Case {
    std::string local;
    std::string target;
    bool route;
  };
  const std::vector<Case> cases{
      {"127.0.0.1:0", "127.0.0.1:443", true},
      {"127.0.0.1:0", "not an address:443", false},
      {"nowhere", "127.0.0.1:443", false},
      {"127.0.0.1:0", "127.0.0.1", false},
      // An IPv4 socket cannot be connected to an IPv6 address.
      {"127.0.0.1:0", "[::1]:443", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offline_probe(udp, c.local, c.target), c.route) << c.local << " -> " << c.target;
  }
}

}  // namespace
}  // namespace pipeline
