/*
 * Turns a termination signal into one callback on an ordinary thread. The handler only writes the
 * signal number to a pipe; the watcher's thread blocks on the other end and runs the callback,
 * which may therefore lock, allocate and log. The pipe and flag are process-wide because a handler
 * receives no object, so only one watcher may exist at a time.
 */
#include "lib/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "logging/facility.hpp"
#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace lib {

namespace {

int PIPE[2] = {-1, -1};
std::atomic<bool> SIGNALLED{false};
constexpr int WATCHED[] = {SIGTERM, SIGINT, SIGHUP};

void on_signal(int number) {
  // exchange returns the old value, so the first signal passes and a later one exits. Both _exit
  // and write may be called in a signal handler; logging may not.
  if (SIGNALLED.exchange(true)) ::_exit(1);
  unsigned char byte = static_cast<unsigned char>(number);
  (void)!::write(PIPE[1], &byte, 1);
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> on_signal_fn) : on_signal_(std::move(on_signal_fn)) {
  if (::pipe2(PIPE, O_CLOEXEC) != 0) {
    LOG_ERROR("no signal pipe: signals end the process without the exit clean-up");
    return;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal that arrives before the thread starts waits in the pipe.
  for (int number : WATCHED) ::sigaction(number, &action, nullptr);
  thread_ = utils::named_thread("mirn-signals", [this] {
    unsigned char byte = 0;
    while (true) {
      ssize_t n = ::read(PIPE[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      // Signal numbers start at 1, so 0 is free as the stop byte; SIGTERM arrives as 15.
      if (n <= 0 || byte == 0) return;  // 0 = the watcher is being destroyed
      LOG_INFO("signal {}: exiting", static_cast<int>(byte));
      // An exception leaving the thread function would terminate the process.
      try {
        on_signal_();
      } catch (...) {
        LOG_ERROR("exit request failed");
      }
      return;
    }
  });
}

SignalWatcher::~SignalWatcher() {
  // Not joinable when the pipe could not be made.
  if (thread_.joinable()) {
    unsigned char stop = 0;
    (void)!::write(PIPE[1], &stop, 1);
    thread_.join();
  }
  struct sigaction action {};
  // Default handling returns before the pipe closes, so no later signal writes to a closed
  // descriptor.
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : WATCHED) ::sigaction(number, &action, nullptr);
  for (int& fd : PIPE) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace lib
