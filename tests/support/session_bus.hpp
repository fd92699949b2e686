#pragma once
// A private D-Bus session bus for tests of desktop services (the tray's StatusNotifier
// protocol). Starts dbus-daemon, points DBUS_SESSION_BUS_ADDRESS at it and stops it on
// destruction.
#include <sys/types.h>

#include <string>

namespace test_support {

class SessionBus {
 public:
  // Throws when dbus-daemon cannot be started.
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace test_support
