/*
 * Serves one client at a time over a Unix stream socket, turning each newline-ended JSON line into
 * an action on the app or the simulated platform. A background thread accepts clients, reads bytes
 * and cuts them into lines; handle_line then runs on the main thread and picks the action.
 * Answers, events and notifications go out through a shared Connection, whose write lock keeps
 * lines from mixing. A second lock, mutex_, guards the current connection and the table of
 * simulator operations. On destruction the callbacks are detached first, then the thread is woken
 * and joined, and after that the descriptors are closed.
 */
#ifdef MIRN_TEST_HOOKS

#include "lib/control_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "logging/log.hpp"
#include "platform/sim/sim_platform.hpp"

namespace lib {

using nlohmann::json;

namespace {

// Indent -1 gives one compact line, and line breaks inside strings are escaped, so a newline can
// serve as the end of a message. Invalid UTF-8 is replaced, where the default handler would throw.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Text that is valid JSON becomes that value, other text becomes a JSON string: `12` gives the
// number 12, `hello` gives "hello".
json parse_or_string(const std::string& text) {
  auto value = json::parse(text, nullptr, false);
  return value.is_discarded() ? json(text) : value;
}

}  // namespace

// Held by shared pointer because queued requests and pending invoke answers can outlast the
// client. They then find `open` false and write nothing.
struct ControlSocket::Connection {
  int fd;
  std::mutex write_mutex;
  bool subscribed = false;
  // Cleared under write_mutex before the descriptor is closed. Otherwise a late write could reach
  // a new file that was given the same number.
  bool open = true;

  void write(const json& message) {
    std::lock_guard lock(write_mutex);
    if (!open) return;
    auto line = dump(message) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
      // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by
      // default end the process.
      ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        open = false;
        return;
      }
      // send may take part of the line: if 4 of 10 bytes went out, the loop goes on with the
      // remaining 6.
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

utils::Result<std::unique_ptr<ControlSocket>> ControlSocket::start(const std::filesystem::path& path,
                                                                   framework::App& app,
                                                                   platform::sim::SimPlatform& sim) {
  // Bound and listening under a temporary name first: the socket appears at its path only
  // once clients can connect.
  auto pending = std::filesystem::path(path.native() + ".new");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // `>=` keeps room for the terminating zero. With Linux's 108-byte sun_path the temporary name
  // may have 107 bytes, so the final path, shorter by ".new", may have 103.
  if (pending.native().size() >= sizeof(address.sun_path)) return utils::fail("io", "control socket path too long");
  std::memcpy(address.sun_path, pending.c_str(), pending.native().size() + 1);
  ::unlink(pending.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // 0777 without 0177 is 0600, so bind creates the socket closed to other users from the start.
  // The mask belongs to the whole process and is put back right after bind.
  mode_t old_mask = ::umask(0177);
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  if (!ok || ::chmod(pending.c_str(), 0600) != 0 || ::listen(fd, 4) != 0 ||
      ::rename(pending.c_str(), path.c_str()) != 0) {
    // The error text is taken before close and unlink, since either may overwrite errno.
    auto error = utils::Error{"io", std::string("control socket: ") + std::strerror(errno)};
    if (fd >= 0) ::close(fd);
    ::unlink(pending.c_str());
    return std::unexpected(error);
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<ControlSocket>(new ControlSocket(path, fd, app, sim));
}

ControlSocket::ControlSocket(std::filesystem::path path, int listen_fd, framework::App& app,
                             platform::sim::SimPlatform& sim)
    : path_(std::move(path)), listen_fd_(listen_fd), app_(app), sim_(sim) {
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  add_builtin_ops();
  // The connection is copied under mutex_ and written to after the lock is released, so a client
  // that reads slowly does not hold up others that need mutex_. The notification observer below
  // does the same.
  app_.set_event_tap([this](const std::string& name, const std::optional<std::string>& target,
                            const std::string& payload) {
    std::shared_ptr<Connection> conn;
    {
      std::lock_guard lock(mutex_);
      conn = current_;
    }
    if (!conn || !conn->subscribed) return;
    conn->write(json{
        {"event", name}, {"target", target ? json(*target) : json(nullptr)}, {"payload", parse_or_string(payload)}});
  });
  sim_.notifications.set_observer([this](const std::string& title, const std::string& body) {
    std::shared_ptr<Connection> conn;
    {
      std::lock_guard lock(mutex_);
      conn = current_;
    }
    if (conn && conn->subscribed) conn->write(json{{"notification", {{"title", title}, {"body", body}}}});
  });
  // Started last, when the wake pipe, the operations and both callbacks are in place.
  thread_ = std::thread([this] { serve_loop(); });
}

// Both callbacks capture `this`, so they are detached first. The byte in the pipe ends the poll,
// and the join comes before the descriptors are closed because the thread is still polling them.
ControlSocket::~ControlSocket() {
  app_.set_event_tap(nullptr);
  sim_.notifications.set_observer(nullptr);
  if (wake_fd_[1] >= 0) (void)!::write(wake_fd_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listen_fd_, wake_fd_[0], wake_fd_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

void ControlSocket::add_sim_op(const std::string& facility, const std::string& op, SimOp fn) {
  std::lock_guard lock(mutex_);
  // The key joins both names with a dot, as in "tray.click"; handle_line builds the same key for
  // its lookup.
  ops_[facility + "." + op] = std::move(fn);
}

void ControlSocket::serve_loop() {
  int client = -1;
  std::string buffer;
  while (true) {
    // The first slot watches the listening socket while there is no client and the client
    // afterwards. A second client therefore waits in the backlog until the first has gone.
    pollfd fds[2] = {{client >= 0 ? client : listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) break;
    if (client < 0) {
      client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      // A fresh object per client keeps late answers for the previous one away from the new one.
      current_ = std::make_shared<Connection>(client);
      continue;
    }
    char chunk[4096];
    ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) {
      std::shared_ptr<Connection> conn;
      {
        std::lock_guard lock(mutex_);
        conn = std::exchange(current_, nullptr);
      }
      {
        std::lock_guard lock(conn->write_mutex);
        conn->open = false;
      }
      ::close(client);
      client = -1;
      // An unfinished line from the old client must not become the start of the new client's first
      // request.
      buffer.clear();
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read can hold several lines or part of one: "a\nb\nc" queues a and b, while c stays in
    // the buffer until its newline arrives.
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      std::shared_ptr<Connection> conn;
      {
        std::lock_guard lock(mutex_);
        conn = current_;
      }
      // Every request is handled on the main thread, so answers keep request order.
      app_.run_on_main([this, conn, line] { handle_line(conn, line); });
    }
  }
  if (client >= 0) {
    std::lock_guard lock(mutex_);
    if (current_) {
      std::lock_guard inner(current_->write_mutex);
      current_->open = false;
    }
    ::close(client);
  }
}

// Tests the request's keys in a fixed order and acts on the first match, so a request with both
// "invoke" and "subscribe" is only invoked. Whatever matches nothing is rejected as unknown.
void ControlSocket::handle_line(const std::shared_ptr<Connection>& conn, const std::string& line) {
  auto request = json::parse(line, nullptr, false);
  json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
  auto reject = [&](json value) { conn->write(json{{"id", id}, {"reject", std::move(value)}}); };
  auto resolve = [&](json value) { conn->write(json{{"id", id}, {"resolve", std::move(value)}}); };
  if (!request.is_object()) return reject("unknown request");
  if (request.contains("invoke") && request["invoke"].is_string()) {
    std::string label = request.value("as", std::string("main"));
    json args = request.contains("args") ? request["args"] : json::object();
    // The callback keeps its own copies of conn and id, as the answer may come after this function
    // has returned.
    sim_.windows.invoke_as(label, request["invoke"].get<std::string>(), dump(args),
                           [conn, id](bool resolved, const std::string& value) {
                             conn->write(json{{"id", id}, {resolved ? "resolve" : "reject", parse_or_string(value)}});
                           });
    return;
  }
  if (request.value("subscribe", false)) {
    conn->subscribed = true;
    return resolve(nullptr);
  }
  // Integers only: 1.5 does not match here and ends as an unknown request unless a later key fits.
  if (request.contains("advance_ms") && request["advance_ms"].is_number_integer()) {
    sim_.clock.advance(std::chrono::milliseconds(request["advance_ms"].get<long long>()));
    return resolve(nullptr);
  }
  if (request.value("state", std::string()) == "windows") {
    json list = json::array();
    for (const auto& label : sim_.windows.labels()) {
      auto state = sim_.windows.state(label);
      list.push_back({{"label", label},
                      {"visible", state->visible},
                      {"width", state->spec.size.width},
                      {"height", state->spec.size.height}});
    }
    return resolve(list);
  }
  if (request.contains("sim") && request["sim"].is_string() && request.contains("op") && request["op"].is_string()) {
    // The operation is copied out and called without the lock, so it may itself call add_sim_op;
    // mutex_ is not recursive.
    SimOp op;
    {
      std::lock_guard lock(mutex_);
      auto it = ops_.find(request["sim"].get<std::string>() + "." + request["op"].get<std::string>());
      if (it != ops_.end()) op = it->second;
    }
    if (!op) return reject("unknown request");
    auto answer = op(dump(request.contains("args") ? request["args"] : json::object()));
    if (!answer) return reject(answer.error().code);
    return resolve(parse_or_string(*answer));
  }
  reject("unknown request");
}

void ControlSocket::add_builtin_ops() {
  auto& sim = sim_;
  // Arguments that are not an object count as an empty one, so the defaults apply: windows.close
  // without a label closes "main".
  auto args_of = [](const std::string& text) {
    auto value = json::parse(text, nullptr, false);
    return value.is_object() ? value : json::object();
  };
  // Operations with nothing to report return the text "null", which handle_line turns into a JSON
  // null.
  add_sim_op("loop", "reopen", [&sim](const std::string&) -> utils::Result<std::string> {
    sim.loop.inject_reopen();
    return "null";
  });
  add_sim_op("windows", "close", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    sim.windows.request_close(args_of(a).value("label", std::string("main")));
    return "null";
  });
  add_sim_op("windows", "appearance", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    // Values other than "dark", including a missing one, select the light appearance.
    bool dark = args_of(a).value("appearance", std::string("light")) == "dark";
    sim.windows.set_system_appearance(dark ? platform::Appearance::Dark : platform::Appearance::Light);
    return "null";
  });
  add_sim_op("windows", "page_emit", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    auto args = args_of(a);
    sim.windows.page_emit(args.value("label", std::string("main")), args.value("name", std::string()),
                          dump(args.contains("payload") ? args["payload"] : json(nullptr)));
    return "null";
  });
  add_sim_op("tray", "click", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    sim.tray.click(args_of(a).value("id", std::string()));
    return "null";
  });
  add_sim_op("tray", "state", [&sim](const std::string&) -> utils::Result<std::string> {
    auto state = sim.tray.state();
    // Just the icon's file name is reported, so the answer does not depend on where the resources
    // lie.
    return dump(json{{"created", state.created},
                     {"visible", state.visible},
                     {"icon", state.icon.filename().string()},
                     {"tooltip", state.tooltip}});
  });
  add_sim_op("loop", "activation_policy", [&sim](const std::string&) -> utils::Result<std::string> {
    return std::to_string(static_cast<int>(sim.loop.activation_policy()));
  });
}

}  // namespace lib

#endif
