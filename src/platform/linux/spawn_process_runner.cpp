/*
 * Runs a tool to completion and returns its standard output with its exit code or signal. run()
 * creates a pipe, starts the child with the write end as its standard output, and lets drain()
 * collect bytes until end of file or the deadline. The child is reaped afterwards on both paths,
 * so none is left as a zombie.
 */
#include "platform/linux/spawn_process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_codes.hpp"
#include "utils/error_codes.hpp"

extern char** environ;

namespace platform::linux_impl {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Closes the descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int wait_status(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is started again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Reads until end of file; false when the deadline passed first.
bool drain(int fd, std::string& out, std::optional<SteadyClock::time_point> until) {
  char buffer[4096];
  for (;;) {
    int wait_ms = -1;
    if (until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - SteadyClock::now()).count();
      // The time left is cut to whole milliseconds, so under 1 ms counts as expired. Each poll
      // waits at most 1000 ms: with 2500 left the waits are 1000, 1000 and 500, and the deadline
      // is checked again after each.
      if (left <= 0) return false;
      wait_ms = static_cast<int>(std::min<long long>(left, 1000));
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

PResult<ProcessOutput> SpawnProcessRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                               std::optional<std::chrono::milliseconds> deadline) {
  if (path.empty() || path.front() != '/') return utils::fail(SPAWN, "the tool path is not absolute");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return utils::fail(SPAWN, std::strerror(errno));
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(path);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into storage, so it must be complete before this loop: growing it later
  // could move the strings.
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end must be closed before reading; while it is open, the pipe never
  // reaches end of file and drain() would not see the child finish.
  write_end.reset();
  // posix_spawn returns the error number itself, so rc is used and not errno.
  if (rc != 0) return utils::fail(SPAWN, path + ": " + std::strerror(rc));

  std::optional<SteadyClock::time_point> until;
  if (deadline) until = SteadyClock::now() + *deadline;
  ProcessOutput output;
  if (!drain(read_end.get(), output.standard_output, until)) {
    ::kill(pid, SIGKILL);
    (void)wait_status(pid);
    return utils::fail(utils::TIMEOUT, path + " did not finish in time");
  }
  int status = wait_status(pid);
  // A child ended by a signal has no exit code, so only one of the two fields is set here.
  if (WIFEXITED(status)) output.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.term_signal = WTERMSIG(status);
  return output;
}

}  // namespace platform::linux_impl
