/*
 * Clients find the bus through this process's environment, so a SessionBus must exist before they
 * connect; setenv replaces an address already set there.
 */
#include "support/session_bus.hpp"

#include <cstdlib>

#include "support/announcing_child.hpp"

namespace test_support {

SessionBus::SessionBus() {
  auto child = start_announcing({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"},
                                "dbus-daemon");
  pid_ = child.pid;
  address_ = child.line;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus() { stop_child(pid_); }

}  // namespace test_support
