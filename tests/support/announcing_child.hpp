#pragma once
// A helper daemon for tests that tells where it listens by writing one line to a
// descriptor it is given (Xvfb's display number, dbus-daemon's address).
#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct AnnouncingChild {
  pid_t pid = -1;
  std::string line;  // the first line it wrote, without the newline
};

// Runs `argv` (found on PATH) with stdout and stderr on /dev/null; every "{fd}" inside an
// argument becomes the number of the descriptor to announce on. Throws with `what` when
// the program cannot start or ends without a line.
AnnouncingChild start_announcing(std::vector<std::string> argv, const std::string& what);

// SIGTERM and wait.
void stop_child(pid_t pid);

}  // namespace test_support
