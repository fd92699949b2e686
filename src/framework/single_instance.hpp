#pragma once
// One running instance per HOME: a lock file and a Unix socket in a private per-user
// runtime folder. A later launch sends its arguments and working folder there and ends;
// the running instance checks the peer's uid and reports each hand-over on its listener
// thread. A quitting instance takes no hand-over but keeps the lock until it is gone: a
// launch meeting it waits for the lock and starts then.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "utils/error.hpp"

namespace framework {

struct HandOver {
  std::vector<std::string> arguments;
  std::string working_folder;
};

// <runtime>/app.mirn.mac-<16 hex of SHA-256 of the app data path>/ where <runtime> is
// XDG_RUNTIME_DIR, else /tmp/app.mirn.mac-<uid>-<hex>/.
std::filesystem::path instance_folder(const std::filesystem::path& app_data);

// How long a later launch waits for the running instance to take its hand-over or to end.
inline constexpr std::chrono::seconds LAUNCH_WAIT{30};

class SingleInstance {
 public:
  // Runs on the listener thread, one launch at a time; answers whether the app took the
  // hand-over (it may wait for that). A launch that was not taken waits for the lock.
  using Handler = std::function<bool(const HandOver&)>;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Role { Primary, HandedOver };
  // Becomes the primary instance (listening; handler runs on the listener thread) or
  // hands `mine` to the running one, waiting while the lock's holder takes no hand-over
  // (starting or quitting) until either works. Errors: "io" (folder or socket unusable,
  // or neither worked within LAUNCH_WAIT), "unsafe" (the folder is not ours or not
  // private).
  [[nodiscard]] static utils::Result<std::pair<Role, std::unique_ptr<SingleInstance>>> acquire(
      const std::filesystem::path& folder, const HandOver& mine, Handler handler);

  // Stops the listener and frees the lock; idempotent.
  void release();
  // The quit begins: stops the listener and removes the socket, keeping the lock, so that a
  // later launch waits for the lock instead of handing over to an app that goes; idempotent.
  void stop_taking();
  // Stops the listener but keeps the lock until the process ends, past this object: work
  // the quit could not wait for still runs on this data folder, and a new launch must not
  // start beside it.
  void hold_until_exit();

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path, Handler handler);
  void listen_loop();
  void serve(int client);

  int lock_fd_;
  int listen_fd_;
  int wake_fd_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  Handler handler_;
  std::thread listener_;
};

}  // namespace framework
