#ifdef MIRN_TEST_HOOKS

#include "test_control/control_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "platform/sim/sim_platform.hpp"
#include "utils/error_codes.hpp"
#include "utils/threads.hpp"

namespace test_control {

using nlohmann::json;

namespace {

// A client that sends this much without a line break is cut off.
constexpr std::size_t MAX_LINE_BYTES = 16u << 20;
// A client that leaves this much unread is cut off: its lines wait in memory, and the app
// never waits for it.
constexpr std::size_t MAX_QUEUED_BYTES = 16u << 20;

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A value the app produced, as the line carries it: its own text, so the client sees the
// key order and number forms a page receives. Text that is not one compact JSON value
// (never expected) goes as a JSON string instead of breaking the line protocol.
std::string value_text(const std::string& text) {
  const bool one_line = text.find_first_of("\r\n") == std::string::npos;
  if (one_line && json::accept(text)) return text;
  if (auto parsed = ::json::parse(text)) return ::json::dump(*parsed);
  return dump(json(text));
}

std::string answer_line(const std::string& id, bool resolved, const std::string& value) {
  return "{\"id\":" + id + (resolved ? ",\"resolve\":" : ",\"reject\":") + value + "}";
}

std::string text_value(std::string_view text) {
  return dump(json(std::string(text)));
}

// The request fields and the short texts a wrong type is refused with.
struct FieldRule {
  const char* key;
  bool (*ok)(const json&);
  const char* refusal;
};

bool is_string(const json& v) { return v.is_string(); }
bool is_bool(const json& v) { return v.is_boolean(); }
bool is_object(const json& v) { return v.is_object(); }
bool is_whole_ms(const json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<long long>() >= 0);
}

constexpr FieldRule FIELD_RULES[] = {
    {"invoke", is_string, "`invoke` must be a command name"},
    {"as", is_string, "`as` must be a window label"},
    {"args", is_object, "`args` must be an object"},
    {"subscribe", is_bool, "`subscribe` must be true or false"},
    {"advance_ms", is_whole_ms, "`advance_ms` must be a whole number of milliseconds"},
    {"state", is_string, "`state` must be a string"},
    {"sim", is_string, "`sim` must be a facility name"},
    {"op", is_string, "`op` must be an operation name"},
    {"script", is_string, "`script` must be a function body"},
};

const char* wrong_field(const json& request) {
  for (const auto& rule : FIELD_RULES) {
    auto it = request.find(rule.key);
    if (it != request.end() && !rule.ok(*it)) return rule.refusal;
  }
  return nullptr;
}

}  // namespace

// Lines to a client are queued and sent as far as its socket takes them at once; the
// client's reader thread sends the rest when the socket has room. Writers (the main thread
// among them) never wait for a client that stops reading.
struct ControlSocket::Connection {
  explicit Connection(int socket) : fd(socket), wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Connection() {
    if (wake >= 0) ::close(wake);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd;
  int wake;  // tells the reader thread that lines wait for room in the socket
  std::atomic<bool> subscribed{false};

  // Any thread.
  void write(std::string line) {
    line += '\n';
    std::size_t unread = 0;
    {
      std::lock_guard lock(write_mutex_);
      if (!open_) return;
      if (queued_bytes_ <= MAX_QUEUED_BYTES) {
        queued_bytes_ += line.size();
        queued_.push_back(std::move(line));
        if (flush_locked() && !queued_.empty() && wake >= 0) (void)!::eventfd_write(wake, 1);
        return;
      }
      unread = queued_bytes_;
      let_go_ = true;
      close_locked();
    }
    // Outside the lock: a log line may itself come back here as an event.
    LOG_WARN("control client dropped: {} bytes left unread", unread);
  }

  // The reader thread, when the socket has room.
  void flush() {
    std::lock_guard lock(write_mutex_);
    if (open_) (void)flush_locked();
  }

  bool has_queued() {
    std::lock_guard lock(write_mutex_);
    return open_ && !queued_.empty();
  }

  // True once the client was let go for leaving too much unread: what it asked and was
  // not run yet goes with it. One that left by itself still has its requests run.
  bool let_go() {
    std::lock_guard lock(write_mutex_);
    return let_go_;
  }

  void close_for_writing() {
    std::lock_guard lock(write_mutex_);
    open_ = false;
    queued_.clear();
    queued_bytes_ = 0;
  }

 private:
  // Sends what the socket takes without waiting; false once the client is gone.
  bool flush_locked() {
    while (!queued_.empty()) {
      const std::string& line = queued_.front();
      ssize_t n = ::send(fd, line.data() + sent_, line.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) {
        close_locked();
        return false;
      }
      sent_ += static_cast<std::size_t>(n);
      queued_bytes_ -= static_cast<std::size_t>(n);
      if (sent_ == line.size()) {
        queued_.pop_front();
        sent_ = 0;
      }
    }
    return true;
  }

  // The reader thread then sees the socket end and lets the client go.
  void close_locked() {
    open_ = false;
    queued_.clear();
    queued_bytes_ = 0;
    sent_ = 0;
    ::shutdown(fd, SHUT_RDWR);
  }

  std::mutex write_mutex_;
  bool open_ = true;
  bool let_go_ = false;
  std::deque<std::string> queued_;
  std::size_t sent_ = 0;          // of the first queued line
  std::size_t queued_bytes_ = 0;  // not yet sent
};

utils::Result<std::unique_ptr<ControlSocket>> ControlSocket::start(const std::filesystem::path& path,
                                                                   framework::App& app,
                                                                   platform::sim::SimPlatform* sim) {
  // Bound and listening under a temporary name first: the socket appears at its path only
  // once clients can connect.
  auto pending = std::filesystem::path(path.native() + ".new");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (pending.native().size() >= sizeof(address.sun_path))
    return utils::fail(utils::IO, "control socket path too long");
  std::memcpy(address.sun_path, pending.c_str(), pending.native().size() + 1);
  ::unlink(pending.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t old_mask = ::umask(0177);
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  if (!ok || ::chmod(pending.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::rename(pending.c_str(), path.c_str()) != 0) {
    auto error = utils::Error{utils::IO, std::string("control socket: ") + std::strerror(errno)};
    if (fd >= 0) ::close(fd);
    ::unlink(pending.c_str());
    return std::unexpected(error);
  }
  return std::unique_ptr<ControlSocket>(new ControlSocket(path, fd, app, sim));
}

ControlSocket::ControlSocket(std::filesystem::path path, int listen_fd, framework::App& app,
                             platform::sim::SimPlatform* sim)
    : path_(std::move(path)), listen_fd_(listen_fd), app_(app), sim_(sim) {
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  if (sim_) add_builtin_ops();
  app_.set_event_tap([this](const std::string& name, const std::optional<std::string>& target,
                            const std::string& payload) {
    broadcast("{\"event\":" + text_value(name) + ",\"target\":" + (target ? text_value(*target) : "null") +
              ",\"payload\":" + value_text(payload) + "}");
  });
  if (sim_) {
    sim_->notifications.set_observer([this](const std::string& title, const std::string& body) {
      broadcast(dump(json{{"notification", {{"title", title}, {"body", body}}}}));
    });
    // A channel argument given through the socket is answered on the socket: frames go to
    // every connection, subscribed or not.
    sim_->windows.set_channel_observer([this](const std::string&, std::uint32_t channel, const std::string& frame) {
      json message = json::parse(frame, nullptr, false);
      if (!message.is_object()) return;
      message["channel"] = channel;
      const auto line = dump(message);
      std::vector<std::shared_ptr<Connection>> targets;
      {
        std::lock_guard lock(mutex_);
        targets = connections_;
      }
      for (const auto& conn : targets) conn->write(line);
    });
  }
  acceptor_ = utils::named_thread("mirn-control", [this] { accept_loop(); });
}

ControlSocket::~ControlSocket() {
  alive_.reset();
  app_.set_event_tap(nullptr);
  if (sim_) {
    sim_->notifications.set_observer(nullptr);
    sim_->windows.set_channel_observer(nullptr);
  }
  if (wake_fd_[1] >= 0) (void)!::write(wake_fd_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> readers;
  {
    std::lock_guard lock(mutex_);
    readers = std::move(readers_);
  }
  for (auto& reader : readers) reader.join();
  for (int fd : {listen_fd_, wake_fd_[0], wake_fd_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

void ControlSocket::add_sim_op(const std::string& facility, const std::string& op, SimOp fn) {
  std::lock_guard lock(mutex_);
  ops_[facility + "." + op] = std::move(fn);
}

void ControlSocket::set_page_script(PageScript fn) {
  std::lock_guard lock(mutex_);
  page_script_ = std::move(fn);
}

void ControlSocket::broadcast(const std::string& line) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    targets = connections_;
  }
  for (const auto& conn : targets) {
    if (conn->subscribed.load()) conn->write(line);
  }
}

void ControlSocket::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    auto conn = std::make_shared<Connection>(client);
    std::lock_guard lock(mutex_);
    connections_.push_back(conn);
    readers_.push_back(utils::named_thread("mirn-control-in", [this, conn] { serve(conn); }));
  }
}

// One client's requests, in order; every request is handled on the main thread.
void ControlSocket::serve(const std::shared_ptr<Connection>& conn) {
  std::string buffer;
  while (true) {
    const short out = conn->has_queued() ? POLLOUT : 0;
    pollfd fds[3] = {
        {conn->fd, static_cast<short>(POLLIN | out), 0}, {wake_fd_[0], POLLIN, 0}, {conn->wake, POLLIN, 0}};
    int ready = ::poll(fds, 3, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) break;
    if (fds[2].revents & POLLIN) {
      eventfd_t ignored = 0;
      (void)::eventfd_read(conn->wake, &ignored);
    }
    if (fds[0].revents & POLLOUT) conn->flush();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[65536];
    ssize_t n = ::recv(conn->fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      app_.run_on_main([this, alive = std::weak_ptr<int>(alive_), conn, line = std::move(line)] {
        if (alive.lock() && !conn->let_go()) handle_line(conn, line);
      });
    }
    if (buffer.size() > MAX_LINE_BYTES) {
      conn->write(answer_line("null", false, text_value("request too long")));
      break;
    }
  }
  conn->close_for_writing();
  {
    std::lock_guard lock(mutex_);
    std::erase(connections_, conn);
  }
  ::close(conn->fd);
}

void ControlSocket::handle_line(const std::shared_ptr<Connection>& conn, const std::string& line) {
  auto parsed = ::json::parse(line);
  if (!parsed) return conn->write(answer_line("null", false, text_value("invalid request: " + parsed.error().detail)));
  const json& request = *parsed;
  const std::string id = request.is_object() && request.contains("id") ? dump(request["id"]) : "null";
  auto reject = [&](std::string_view text) { conn->write(answer_line(id, false, text_value(text))); };
  auto resolve = [&](const std::string& value) { conn->write(answer_line(id, true, value)); };
  if (!request.is_object()) return reject("unknown request");
  if (const char* refusal = wrong_field(request)) return reject(refusal);
  const std::string args = ::json::dump(request.contains("args") ? request["args"] : json::object());

  if (request.contains("invoke")) {
    app_.invoke_as_page({request.value("as", std::string("main")), request["invoke"].get<std::string>(), args,
                         [conn, id](bool resolved, const std::string& value) {
                           conn->write(answer_line(id, resolved, value_text(value)));
                         }});
    return;
  }
  if (request.contains("subscribe")) {
    conn->subscribed = request["subscribe"].get<bool>();
    return resolve("null");
  }
  if (request.value("state", std::string()) == "windows") {
    auto& windows = app_.platform().windows;
    json list = json::array();
    for (const auto& label : windows.labels()) {
      json entry = {{"label", label}, {"visible", windows.is_visible(label).value_or(false)}};
      // The desktop's windows report no size here; the simulated ones do.
      if (sim_) {
        if (auto state = sim_->windows.state(label)) {
          entry["width"] = state->spec.size.width;
          entry["height"] = state->spec.size.height;
        }
      }
      list.push_back(std::move(entry));
    }
    return resolve(dump(list));
  }
  if (request.contains("script")) {
    PageScript run;
    {
      std::lock_guard lock(mutex_);
      run = page_script_;
    }
    if (!run) return reject("unknown request");
    run(request.value("as", std::string("main")), request["script"].get<std::string>(),
        [conn, id](bool ok, const std::string& value) {
          conn->write(answer_line(id, ok, ok ? value_text(value) : text_value(value)));
        });
    return;
  }
  // The rest drives the simulated platform, which a desktop run does not have.
  if (!sim_) return reject("unknown request");
  if (request.contains("advance_ms")) {
    sim_->clock.advance(std::chrono::milliseconds(request["advance_ms"].get<long long>()));
    return resolve("null");
  }
  if (request.contains("sim") && request.contains("op")) {
    const std::string name = request["sim"].get<std::string>() + "." + request["op"].get<std::string>();
    SimOp op;
    {
      std::lock_guard lock(mutex_);
      auto it = ops_.find(name);
      if (it != ops_.end()) op = it->second;
    }
    if (!op) return reject("unknown request");
    utils::Result<std::string> answer = std::unexpected(utils::Error{"bad arguments for " + name, ""});
    try {
      answer = op(args);
    } catch (const std::exception&) {
      // An operation that trips over an argument of the wrong type answers the default.
    }
    if (!answer) return reject(answer.error().code);
    return resolve(value_text(*answer));
  }
  reject("unknown request");
}

void ControlSocket::add_builtin_ops() {
  auto& sim = *sim_;
  auto args_of = [](const std::string& text) {
    auto value = ::json::parse(text);
    return value && value->is_object() ? *value : json::object();
  };
  add_sim_op("loop", "reopen", [&sim](const std::string&) -> utils::Result<std::string> {
    sim.loop.inject_reopen();
    return "null";
  });
  add_sim_op("windows", "close", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    sim.windows.request_close(args_of(a).value("label", std::string("main")));
    return "null";
  });
  add_sim_op("windows", "appearance", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    bool dark = args_of(a).value("appearance", std::string("light")) == "dark";
    sim.windows.set_system_appearance(dark ? platform::Appearance::Dark : platform::Appearance::Light);
    return "null";
  });
  add_sim_op("windows", "page_emit", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    auto args = args_of(a);
    sim.windows.page_emit(args.value("label", std::string("main")), args.value("name", std::string()),
                          ::json::dump(args.contains("payload") ? args["payload"] : json(nullptr)));
    return "null";
  });
  add_sim_op("tray", "click", [&sim, args_of](const std::string& a) -> utils::Result<std::string> {
    sim.tray.click(args_of(a).value("id", std::string()));
    return "null";
  });
  // Notifications posted before a client could subscribe (at start) are read here.
  add_sim_op("notifications", "posted", [&sim](const std::string&) -> utils::Result<std::string> {
    json posted = json::array();
    for (const auto& [title, body] : sim.notifications.posted()) posted.push_back({{"title", title}, {"body", body}});
    return dump(posted);
  });
  add_sim_op("tray", "state", [&sim](const std::string&) -> utils::Result<std::string> {
    auto state = sim.tray.state();
    json menu = json::array();
    for (const auto& item : state.menu) {
      if (item.separator) {
        menu.push_back({{"separator", true}});
        continue;
      }
      menu.push_back({{"id", item.id}, {"text", item.text}, {"enabled", item.enabled}});
    }
    return dump(json{{"created", state.created},
                     {"visible", state.visible},
                     {"icon", state.icon.filename().string()},
                     {"template", state.template_image},
                     {"tooltip", state.tooltip},
                     {"menu", std::move(menu)}});
  });
  add_sim_op("loop", "activation_policy", [&sim](const std::string&) -> utils::Result<std::string> {
    return std::to_string(static_cast<int>(sim.loop.activation_policy()));
  });
}

}  // namespace test_control

#endif
