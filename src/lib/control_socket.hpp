#pragma once
// Test builds only: drives a running headless mirn from outside over a Unix socket with
// one JSON object per line each way (invoke as a window, subscribe to events and
// notifications, drive the simulated platform, advance the virtual clock, list windows).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "utils/error.hpp"

namespace framework {
class App;
}
namespace platform::sim {
class SimPlatform;
}

namespace lib {

class ControlSocket {
 public:
  // An operation of {"sim": facility, "op": name, "args": {…}}: takes the args' JSON text,
  // answers the resolve value's JSON text. Runs on the main thread.
  using SimOp = std::function<utils::Result<std::string>(const std::string& args_json)>;

  // The socket is created 0600 and removed when this object goes.
  [[nodiscard]] static utils::Result<std::unique_ptr<ControlSocket>> start(const std::filesystem::path& path,
                                                                           framework::App& app,
                                                                           platform::sim::SimPlatform& sim);
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // Adds or replaces an operation; later subsystems add theirs.
  void add_sim_op(const std::string& facility, const std::string& op, SimOp fn);

  struct Connection;

 private:
  ControlSocket(std::filesystem::path path, int listen_fd, framework::App& app, platform::sim::SimPlatform& sim);
  void serve_loop();
  void handle_line(const std::shared_ptr<Connection>& conn, const std::string& line);
  void add_builtin_ops();

  std::filesystem::path path_;
  int listen_fd_;
  int wake_fd_[2] = {-1, -1};
  framework::App& app_;
  platform::sim::SimPlatform& sim_;
  std::mutex mutex_;
  std::map<std::string, SimOp> ops_;
  std::shared_ptr<Connection> current_;
  std::thread thread_;
};

}  // namespace lib
