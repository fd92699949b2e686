/*
 * Checks a script file, starts it directly with posix_spawn and waits for it within a time limit,
 * turning each failure into an error message. run_external_script asks unsafe_reason first, so a
 * rejected path starts no process. wait_child then polls the child and returns the wait status
 * from which success is judged.
 */
#include "delivery/external_script.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "utils/debug_fmt.hpp"

extern char** environ;

namespace delivery::clipboard {

namespace {

using namespace std::chrono_literals;

constexpr auto POLL = 10ms;

std::optional<std::string> unsafe_reason(const std::string& path) {
  if (path.empty() || path.front() != '/') return "the path is not absolute";
  struct stat st {};
  // stat follows symbolic links, so the type, mode and owner tested below are those of the link's
  // target.
  if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if ((st.st_mode & S_IXUSR) == 0) return std::string(std::strerror(EACCES));
  if (st.st_uid != ::getuid() && st.st_uid != 0) return "the file is owned by another user";
  if ((st.st_mode & S_IWOTH) != 0) return "the file is writable by others";
  return std::nullopt;
}

// Waits for the child on the injected clock; after the deadline it is asked to stop, then
// killed. Answers the wait status.
int wait_child(pid_t pid, utils::Clock& clock) {
  const auto deadline = clock.now() + SCRIPT_DEADLINE;
  std::optional<utils::Clock::Instant> kill_at;
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child still runs, which leads on to the deadline tests; an
    // interrupted call is simply tried again.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    const auto now = clock.now();
    if (!kill_at && now >= deadline) {
      ::kill(pid, SIGTERM);
      // With a 10 s deadline and 1 s of grace, a script that ignores SIGTERM is killed after about
      // 11 s.
      kill_at = now + SCRIPT_TERM_GRACE;
    } else if (kill_at && now >= *kill_at) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // SIGKILL cannot be caught, so the blocking wait above ends soon and reaps the child.
      return status;
    }
    clock.sleep_for(POLL);
  }
}

}  // namespace

std::expected<void, std::string> run_external_script(const std::string& path, const std::string& text,
                                                     utils::Clock& clock) {
  if (auto reason = unsafe_reason(path)) {
    return std::unexpected(fmt::format("Failed to execute external script '{}': {}", path, *reason));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // argv needs mutable character pointers, hence the copies. The text is one argument whatever
  // quotes or spaces it contains.
  std::string arg0 = path;
  std::string arg1 = text;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, so the message uses rc and not errno.
  if (rc != 0) return std::unexpected(fmt::format("Failed to execute external script '{}': {}", path, std::strerror(rc)));
  const int status = wait_child(pid, clock);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // Stays empty when a signal ended the script, as after the deadline, and is then printed as
  // None.
  std::optional<int> code;
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  return std::unexpected(
      fmt::format("External script '{}' failed with exit code {}", path, utils::debug_option(code)));
}

}  // namespace delivery::clipboard
