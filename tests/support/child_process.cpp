/*
 * Runs programs with posix_spawn and talks to them over a Unix stream socket. wait() and running()
 * both may collect the child's exit; whichever does so first stores it in status_, which later
 * calls and the destructor consult. The line client keeps unread bytes between calls, so lines
 * come out whole however the socket cuts them.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                           std::filesystem::path stderr_file, const std::filesystem::path& stdout_file)
    : stderr_file_(std::move(stderr_file)) {
  std::vector<std::string> env_lines;
  // Inherited only when the caller sets none, so PATH never appears twice.
  if (!env.contains("PATH"))
    env_lines.push_back(std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  for (const auto& [k, v] : env) env_lines.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  // These arrays borrow the strings' memory, so env_lines must be complete before its pointers are
  // taken: growing it could move the strings.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env_lines) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (stdout_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // Returns the error number itself instead of setting errno. args[0] is used as a path, without a
  // search on PATH.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
  // A child already collected is not signalled, as its pid may belong to another process by now.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

void ChildProcess::signal(int number) const {
  ::kill(pid_, number);
}

int ChildProcess::wait() {
  // The system hands out an exit status once, so a second call must use the kept one.
  if (status_) return *status_;
  if (pid_ <= 0) return -1;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

std::string ChildProcess::stderr_text() const {
  std::ifstream in(stderr_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ChildProcess::running() {
  if (status_) return false;
  int raw = 0;
  // With WNOHANG the call returns 0 at once while the child still runs.
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return false;
}

std::chrono::milliseconds quit_time(ChildProcess& child) {
  const auto asked = std::chrono::steady_clock::now();
  child.signal(SIGTERM);
  while (child.running() && std::chrono::steady_clock::now() - asked < std::chrono::minutes(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  // Sent after the time was taken and not waited for; a later wait() or the destructor collects
  // the child.
  if (child.running()) child.signal(SIGKILL);
  return took;
}

bool ChildProcess::wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked at before the child's state, so a file left by a child that has already ended still
    // counts.
    if (std::filesystem::exists(path)) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

LineClient::LineClient(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  // The socket file appears at bind(), a moment before the server listens: a refused
  // connection in that window is retried for a few seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    // Each attempt needs a new socket, since one whose connect failed cannot portably be used
    // again.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return;
    int error = errno;
    ::close(fd_);
    // Makes connected() false and keeps the destructor from closing the number again.
    fd_ = -1;
    if ((error != ECONNREFUSED && error != ENOENT) || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

LineClient::~LineClient() {
  if (fd_ >= 0) ::close(fd_);
}

// MSG_NOSIGNAL turns writing to a closed peer into an error, where SIGPIPE would end the test
// process.
void LineClient::send(const std::string& line) {
  std::string data = line + "\n";
  (void)!::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
}

// Leaves the descriptor open, so its number cannot be reused while another thread still reads from
// it.
void LineClient::shut_down() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// One recv may bring part of a line or several: from "a\nb" this returns "a" and keeps "b" for the
// next call.
std::string LineClient::read_line() {
  while (true) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace test_support
