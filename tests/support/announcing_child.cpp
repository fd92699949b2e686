/*
 * Forks a helper program and reads over a pipe the line it announces. The caller gets its pid and
 * must end it with stop_child.
 */
#include "support/announcing_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

AnnouncingChild start_announcing(std::vector<std::string> argv, const std::string& what) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  AnnouncingChild child;
  child.pid = ::fork();
  if (child.pid < 0) throw std::runtime_error("fork failed");
  if (child.pid == 0) {
    // Both pipe ends close on exec; the copy made by dup does not, so it is the one the program
    // can write to.
    const std::string fd = std::to_string(::dup(fds[1]));
    std::vector<char*> args;
    for (auto& arg : argv) {
      for (auto at = arg.find("{fd}"); at != std::string::npos; at = arg.find("{fd}")) arg.replace(at, 4, fd);
      // Taken after the replacements, which may move the string's data.
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDERR_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Our write end is closed by now, so a child that dies gives end of file here instead of a hang.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') child.line += c;
  ::close(fds[0]);
  if (child.line.empty()) {
    stop_child(child.pid);
    throw std::runtime_error(what + " did not start");
  }
  return child;
}

void stop_child(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace test_support
