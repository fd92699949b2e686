/*
 * Makes one process the primary for an instance folder and lets later launches pass it their
 * arguments over a Unix socket. acquire tries for an flock; the winner binds the socket and starts
 * a listener thread, while a loser sends one line of JSON through try_hand_over and retries until
 * it is answered, gets the lock or runs out of time. listen_loop takes clients one at a time and
 * serve replies "ok" once the handler accepts. The lock alone decides who is primary, so the
 * socket path is created and removed only while it is held.
 */
#include "framework/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/error_codes.hpp"
#include "logging/log.hpp"
#include "utils/error_codes.hpp"
#include "utils/threads.hpp"

namespace framework {

namespace {

constexpr std::size_t MAX_MESSAGE = 1 << 20;

std::string hex16_of_sha256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  // Eight bytes at two digits each give the 16 characters; the zero padding keeps the length
  // fixed, so byte 0x0a becomes "0a".
  for (unsigned int i = 0; i < 8 && i < size; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

utils::Error io_error(const std::string& what) {
  return utils::Error{utils::IO, what + ": " + std::strerror(errno)};
}

// The folder must be a real folder of ours that nobody else can enter.
utils::Result<void> ensure_private_folder(const std::filesystem::path& folder) {
  // An existing entry is accepted here because the checks below decide whether it will do. They
  // use lstat, so a symbolic link fails the folder test instead of being followed.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(io_error("mkdir " + folder.string()));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(io_error("lstat " + folder.string()));
  // Any group or other permission bit disqualifies the folder: 0750 & 077 leaves 050 and is
  // refused, 0700 leaves 0 and passes.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return utils::fail(UNSAFE, folder.string() + " is not a private folder of this user");
  }
  return {};
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
  address = {};
  address.sun_family = AF_UNIX;
  const auto& text = path.native();
  // The terminating NUL must fit too. With Linux's 108-byte sun_path, a 107-byte path is accepted
  // and a 108-byte one refused.
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

utils::Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, a peer that has already closed would raise SIGPIPE, which by default
    // ends the process; with it the call just fails with EPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(io_error("send"));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Reads one line (without its newline), refusing more than MAX_MESSAGE bytes.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char buffer[4096];
  // Data with no newline is given up once more than 1 MiB has gathered, so a peer cannot grow the
  // string without bound. End of stream, an error and a timeout all give nullopt as well.
  while (line.size() <= MAX_MESSAGE) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
  return std::nullopt;
}

// The limit applies to each single send or recv, not to the exchange as a whole. An expired one
// fails like any other error, which ends write_all or read_line.
void set_timeouts(int fd, std::chrono::seconds limit) {
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One attempt: true once the running instance took `mine`, false when nobody listens or
// the listener let it go without taking it (the instance is starting or quitting).
utils::Result<bool> try_hand_over(const std::filesystem::path& socket_path, const HandOver& mine) {
  sockaddr_un address{};
  if (!fill_address(address, socket_path)) return utils::fail(utils::IO, "socket path too long");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(io_error("socket"));
  // A failed connect is an answer, not an error: acquire reads false as "try the lock again",
  // whereas an error would end its loop.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  set_timeouts(fd, std::chrono::seconds(5));
  nlohmann::json message = {{"args", mine.arguments}, {"cwd", mine.working_folder}};
  // The compact dump escapes newlines inside strings, so the appended one is the only one and
  // marks the end for read_line. Arguments and paths may hold bytes that are not UTF-8; the
  // replace handler substitutes them where the default would throw.
  auto sent = write_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  auto answer = sent ? read_line(fd) : std::nullopt;
  ::close(fd);
  return answer == "ok";
}

}  // namespace

// The hash gives each data path its own folder and keeps the socket path short enough for
// sun_path: for uid 1000 under /tmp the whole path is 39 + 14 = 53 bytes. An empty XDG_RUNTIME_DIR
// counts as unset.
std::filesystem::path instance_folder(const std::filesystem::path& app_data) {
  auto hex = hex16_of_sha256(app_data.string());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / fmt::format("app.mirn.mac-{}", hex);
  return std::filesystem::path("/tmp") / fmt::format("app.mirn.mac-{}-{}", ::getuid(), hex);
}

utils::Result<std::pair<SingleInstance::Role, std::unique_ptr<SingleInstance>>> SingleInstance::acquire(
    const std::filesystem::path& folder, const HandOver& mine, Handler handler) {
  if (auto ok = ensure_private_folder(folder); !ok) return std::unexpected(ok.error());
  auto lock_path = folder / "instance.lock";
  auto socket_path = folder / "instance.sock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::unexpected(io_error("open " + lock_path.string()));
  // The lock's holder may not listen yet, or no more: it is starting, or quitting and
  // frees the lock once it is gone.
  const auto give_up = std::chrono::steady_clock::now() + LAUNCH_WAIT;
  // Each round tries the lock first, so a launch that was waiting becomes primary as soon as the
  // old holder is gone.
  while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    auto handed = try_hand_over(socket_path, mine);
    // The deadline is tested only after an attempt, so at least one hand-over is tried, and one
    // that succeeds late still counts.
    if (!handed || *handed || std::chrono::steady_clock::now() > give_up) {
      ::close(lock_fd);
      if (!handed) return std::unexpected(handed.error());
      if (*handed) return std::pair{Role::HandedOver, std::unique_ptr<SingleInstance>()};
      return utils::fail(utils::IO, "cannot reach the running instance");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::unlink(socket_path.c_str());
  sockaddr_un address{};
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind fails when the path exists, hence the unlink before it. Holding the lock means that
  // whatever was removed there was left by an earlier holder.
  if (listen_fd < 0 || !fill_address(address, socket_path) ||
      ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 8) != 0) {
    // The message is built before the closes, which could overwrite errno.
    auto error = io_error("listen " + socket_path.string());
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return std::unexpected(error);
  }
  std::unique_ptr<SingleInstance> instance(new SingleInstance(lock_fd, listen_fd, socket_path, std::move(handler)));
  return std::pair{Role::Primary, std::move(instance)};
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path, Handler handler)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)), handler_(std::move(handler)) {
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  // Started last, because listen_loop reads the descriptors set up above as soon as it runs.
  listener_ = utils::named_thread("mirn-instance", [this] { listen_loop(); });
}

SingleInstance::~SingleInstance() {
  release();
}

// The order matters: wake the thread, join it, and only then close what it polls, or it could use
// a closed or reused descriptor number. The join waits for a hand-over in progress, so the handler
// must not call this itself: it runs on the thread being joined. A second call finds nothing
// joinable and descriptors at -1.
void SingleInstance::stop_taking() {
  if (listener_.joinable()) {
    if (wake_fd_[1] >= 0) (void)!::write(wake_fd_[1], "x", 1);
    listener_.join();
  }
  for (int* fd : {&listen_fd_, &wake_fd_[0], &wake_fd_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  // Only while the lock is held: the socket at the path can then be no other instance's.
  if (lock_fd_ >= 0) ::unlink(socket_path_.c_str());
}

// stop_taking must come first, since it removes the socket only while lock_fd_ is still valid.
void SingleInstance::release() {
  stop_taking();
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

// With lock_fd_ at -1, the release that the destructor runs later has nothing to close, so the
// lock outlives the object.
void SingleInstance::hold_until_exit() {
  stop_taking();
  // Left open on purpose (close-on-exec, so no child keeps it): the kernel frees the lock
  // when the process ends.
  lock_fd_ = -1;
}

void SingleInstance::listen_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    int ready = ::poll(fds, wake_fd_[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe is looked at before the socket, so a client that arrives together with the
    // stop request is not served.
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // An exception leaving the thread function would terminate the process. Catching it here also
    // lets the client be closed and the loop go on.
    try {
      serve(client);
    } catch (const std::exception& e) {
      LOG_ERROR("second-instance hand-over failed: {}", e.what());
    } catch (...) {
      LOG_ERROR("second-instance hand-over failed");
    }
    ::close(client);
  }
}

void SingleInstance::serve(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies the peer's uid, so it is checked before a single byte is read.
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    LOG_WARN("refused a hand-over from another user");
    return;
  }
  // Clients are served one after another, so a silent one must not hold up the listener for good.
  set_timeouts(client, std::chrono::seconds(5));
  auto line = read_line(client);
  if (!line) return;
  // With exceptions off, bad input yields a discarded value, which fails the is_object test below.
  // A missing key reads as null there and fails its type test.
  auto message = nlohmann::json::parse(*line, nullptr, false);
  if (!message.is_object() || !message["args"].is_array() || !message["cwd"].is_string()) {
    LOG_WARN("ignored a malformed hand-over");
    return;
  }
  HandOver other;
  for (const auto& arg : message["args"]) {
    if (arg.is_string()) other.arguments.push_back(arg.get<std::string>());
  }
  other.working_folder = message["cwd"].get<std::string>();
  // A refusal sends nothing: the closed connection ends the launcher's read_line without an
  // answer, and it goes back to waiting for the lock.
  if (handler_(other)) (void)write_all(client, "ok\n");
}

}  // namespace framework
