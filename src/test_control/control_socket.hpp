#pragma once
// Test builds only: drives a running mirn from outside over a Unix socket with one JSON
// object per line each way (invoke as a window, subscribe to events and notifications,
// list windows; with the simulated platform also drive its facilities and advance its
// virtual clock). Several clients may be connected at once; each is served on its own
// thread and answered in its own request order. Nothing waits for a client that stops
// reading: its lines are queued, and it is cut off once 16 MiB wait unread, with the
// requests it sent that have not run yet.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/error.hpp"

namespace framework {
class App;
}
namespace platform::sim {
class SimPlatform;
}

namespace test_control {

class ControlSocket {
 public:
  // An operation of {"sim": facility, "op": name, "args": {…}}: takes the args' JSON text,
  // answers the resolve value's JSON text. Runs on the main thread.
  using SimOp = std::function<utils::Result<std::string>(const std::string& args_json)>;

  // The socket is created 0600 and removed when this object goes. `sim` is null when the
  // app runs on the Linux desktop: simulated-facility requests then answer "unknown request".
  [[nodiscard]] static utils::Result<std::unique_ptr<ControlSocket>> start(const std::filesystem::path& path,
                                                                           framework::App& app,
                                                                           platform::sim::SimPlatform* sim);
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // Adds or replaces an operation; later subsystems add theirs.
  void add_sim_op(const std::string& facility, const std::string& op, SimOp fn);

  // Runs {"script": async function body, "as": label} in that window's page and answers
  // the result's JSON, or rejects with the failure's text. `done` may be called later,
  // on the main thread. Only a shell with real pages has one.
  using ScriptDone = std::function<void(bool ok, const std::string& value)>;
  using PageScript = std::function<void(const std::string& label, const std::string& body, ScriptDone done)>;
  void set_page_script(PageScript fn);

  struct Connection;

 private:
  ControlSocket(std::filesystem::path path, int listen_fd, framework::App& app, platform::sim::SimPlatform* sim);
  void accept_loop();
  void serve(const std::shared_ptr<Connection>& conn);
  void handle_line(const std::shared_ptr<Connection>& conn, const std::string& line);
  void broadcast(const std::string& line);
  void add_builtin_ops();

  std::filesystem::path path_;
  int listen_fd_;
  int wake_fd_[2] = {-1, -1};
  framework::App& app_;
  platform::sim::SimPlatform* sim_;
  // Work posted to the main loop checks this before touching the socket object.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::mutex mutex_;
  std::map<std::string, SimOp> ops_;
  PageScript page_script_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<std::thread> readers_;
  std::thread acceptor_;
};

}  // namespace test_control
