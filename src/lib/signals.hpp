#pragma once
// SIGTERM, SIGINT and SIGHUP end the app through its Exit run event; a second signal
// during that exit ends the process at once with status 1.
#include <functional>
#include <thread>

namespace lib {

class SignalWatcher {
 public:
  // on_signal runs on the watcher's own thread, once.
  explicit SignalWatcher(std::function<void()> on_signal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  std::function<void()> on_signal_;
  std::thread thread_;
};

}  // namespace lib
