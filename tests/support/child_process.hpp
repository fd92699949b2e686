#pragma once
// Runs a program as a child process with a chosen environment, its standard error going
// to a file, for tests that drive the built executable.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // argv[0] is the program path. Only the given variables are set (plus PATH). Standard
  // output goes to `stdout_file`, or nowhere when it is empty.
  ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
               std::filesystem::path stderr_file, const std::filesystem::path& stdout_file = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // Blocks until the child ends; the exit status, or 128 + signal number.
  int wait();
  std::string stderr_text() const;
  // False once the child has ended (its status is kept for wait()).
  bool running();
  // Waits (polling) until the file exists or the child ended; false on time-out.
  bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path stderr_file_;
};

// How long the app may take to end after SIGTERM, whatever it was doing: a user who quits
// waits no longer. Far below the time limits of the app's own web requests.
inline constexpr std::chrono::seconds QUIT_BOUND{6};

// Sends SIGTERM and waits for the child to end (a minute at most, then SIGKILL); the time
// that took.
std::chrono::milliseconds quit_time(ChildProcess& child);

// A line-based client of a Unix stream socket (the app's control socket).
class LineClient {
 public:
  explicit LineClient(const std::filesystem::path& socket_path);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& line);
  // Blocks for the next line; empty when the peer closed.
  std::string read_line();
  // Ends the connection both ways: a read blocked on another thread returns empty.
  void shut_down();

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace test_support
