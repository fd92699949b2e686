/*
 * Turns marker files in one folder into brain flags and tells the pet when to look.
 * keep_hook_folder prepares the folder, clears leftovers and starts a SignalWatcher, whose thread
 * sleeps in poll on an inotify descriptor and an eventfd. The thread reads no markers itself: it
 * calls on_change and leaves the collecting to drain_hook_folder. Thread and owner share the
 * eventfd, which asks for the end, and the alive flag, which reports it.
 */
#include "roam/hook.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "fsutil/private_dir.hpp"
#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace roam::hook {

namespace fs = std::filesystem;

namespace {

// Watches for entries coming and going, and for the folder itself going away; never
// through a link.
constexpr std::uint32_t WATCH_MASK = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The kernel reports IN_IGNORED and IN_UNMOUNT without being asked, so they are tested here but
// absent from WATCH_MASK.
constexpr std::uint32_t GONE_MASK = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

enum class Batch { Changed, Gone, Nothing };

Batch read_batch(int fd) {
  alignas(inotify_event) std::array<char, 4096> buffer{};
  ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n <= 0) return errno == EINTR || errno == EAGAIN ? Batch::Nothing : Batch::Gone;
  Batch result = Batch::Nothing;
  // One read can return several records of different length, so each step adds the header and the
  // padded name: for "done" that is 16 + 16 = 32 bytes.
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
    // Loss of the folder outranks changes read earlier in the same batch.
    if (event->mask & GONE_MASK) return Batch::Gone;
    result = Batch::Changed;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return result;
}

void watch_loop(int inotify_fd, int stop_fd, const std::function<void()>& on_change) {
  std::array<pollfd, 2> fds{pollfd{inotify_fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the events, so a stop request wins over changes still waiting.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    Batch batch = read_batch(inotify_fd);
    if (batch == Batch::Gone) return;
    if (batch == Batch::Changed) on_change();
  }
}

}  // namespace

std::vector<brain::Flag> drain_hook_folder(const fs::path& folder) {
  std::vector<brain::Flag> flags;
  if (!fsutil::is_real_dir(folder)) return flags;
  std::error_code ec;
  // Listed in full before the first removal, because it is unspecified whether a running directory
  // iterator sees such changes.
  std::vector<std::pair<fs::path, bool>> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // symlink_status does not follow links, so a link to a folder counts as a plain entry and only
    // the link is removed.
    entries.emplace_back(it->path(), it->symlink_status(type_ec).type() == fs::file_type::directory);
  }
  for (const auto& [path, is_folder] : entries) {
    std::error_code remove_ec;
    if (is_folder) {
      fs::remove_all(path, remove_ec);
    } else {
      fs::remove(path, remove_ec);
    }
    // A folder named "done" is removed but raises nothing.
    if (is_folder) continue;
    auto name = path.filename();
    if (name == "done") flags.push_back(brain::Flag::Done);
    if (name == "needs_you") flags.push_back(brain::Flag::NeedsYou);
  }
  return flags;
}

SignalWatcher::SignalWatcher(int inotify_fd, int stop_fd) : inotify_fd_(inotify_fd), stop_fd_(stop_fd) {}

std::unique_ptr<SignalWatcher> SignalWatcher::start(const fs::path& folder, std::function<void()> on_change) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return nullptr;
  if (::inotify_add_watch(fd, folder.c_str(), WATCH_MASK) < 0) {
    ::close(fd);
    return nullptr;
  }
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    ::close(fd);
    return nullptr;
  }
  // From here the watcher owns both descriptors, so later failures must not close them by hand.
  std::unique_ptr<SignalWatcher> watcher(new SignalWatcher(fd, stop));
  try {
    watcher->thread_ = utils::named_thread("mirn-pet-signal", [fd, stop, alive = watcher->alive_,
                                                               on_change = std::move(on_change)] {
      try {
        watch_loop(fd, stop, on_change);
      } catch (const std::exception& e) {
        LOG_ERROR("pet signal watcher: {}", e.what());
      }
      // Lets keep_hook_folder see that the thread is gone and start a new watcher.
      alive->store(false);
    });
  } catch (const std::system_error& e) {
    LOG_WARN("pet signal watcher not started: {}", e.what());
    return nullptr;  // the destructor closes both descriptors
  }
  return watcher;
}

SignalWatcher::~SignalWatcher() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    // Joined before the descriptors close, since the thread still polls them. on_change must not
    // destroy the watcher, or the thread would join itself.
    thread_.join();
  }
  ::close(inotify_fd_);
  ::close(stop_fd_);
}

void keep_hook_folder(std::unique_ptr<SignalWatcher>& watcher, const fs::path& folder, bool wanted,
                      const std::function<void()>& on_change) {
  std::error_code ec;
  if (!wanted) {
    // Stopped first, so that emptying the folder does not call on_change.
    watcher.reset();
    auto type = fs::symlink_status(folder, ec).type();
    if (type == fs::file_type::directory) {
      fs::remove_all(folder, ec);
    } else if (type != fs::file_type::not_found && type != fs::file_type::none) {
      fs::remove(folder, ec);
    }
    return;
  }
  if (watcher && watcher->alive() && fsutil::is_real_dir(folder)) return;
  watcher.reset();
  auto type = fs::symlink_status(folder, ec).type();
  if (type != fs::file_type::directory && type != fs::file_type::not_found && type != fs::file_type::none) {
    fs::remove(folder, ec);
  }
  if (!fsutil::is_real_dir(folder)) {
    fs::create_directories(folder.parent_path(), ec);
    // EEXIST passes because the folder may have appeared meanwhile; the open below still refuses a
    // link or a file.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
  // The mode is set through the opened folder, so a link swapped in meanwhile is not followed.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  int changed = ::fchmod(dir, 0700);
  ::close(dir);
  if (changed != 0) return;
  (void)drain_hook_folder(folder);
  // Started after the drain, so removing leftovers wakes nobody. If it fails, the pointer stays
  // null and the next call tries again.
  watcher = SignalWatcher::start(folder, on_change);
}

}  // namespace roam::hook
