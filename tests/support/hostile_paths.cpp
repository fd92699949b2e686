/*
 * Puts an obstacle at a path, runs the call under test against it, and then compares what lies
 * there with what was put there. make_hostile and hostile_changes share no state: each works out
 * the same "<path>.target" and expected modes for itself, so both must get the same kind, slot and
 * bytes. Between them, returns_in_time bounds a call that may stall on a pipe, and
 * as_unprivileged_user runs one without root's rights.
 */
#include "support/hostile_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, with no error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// lstat describes a link itself, not what it leads to. A missing path gives 0, which passes none
// of the S_IS* tests, so callers report it as gone.
mode_t lmode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The folder behind a link, or the folder itself: a file "inside" with the bytes, 0755.
void make_folder(const fs::path& dir, const std::string& bytes) {
  // The umask trims the mode of a new folder (077 would leave 0700), hence the explicit chmod to
  // the 0755 that folder_changes expects.
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  write_all(dir / "inside", bytes);
}

std::string folder_changes(const fs::path& dir, const std::string& bytes) {
  if (!S_ISDIR(lmode(dir))) return dir.string() + " is no longer a folder";
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 040755 & 07777
  // is 0755.
  if ((lmode(dir) & 07777) != 0755) return dir.string() + " changed its mode";
  if (read_all(dir / "inside") != bytes) return dir.string() + "/inside changed";
  return {};
}

}  // namespace

const char* hostile_name(Hostile kind) {
  switch (kind) {
    case Hostile::Pipe: return "pipe";
    case Hostile::Link: return "link";
    case Hostile::Folder: return "folder";
    case Hostile::Unreadable: return "unreadable file";
  }
  return "?";
}

void make_hostile(const fs::path& path, Hostile kind, Slot slot, const std::string& bytes) {
  switch (kind) {
    case Hostile::Pipe:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
      return;
    case Hostile::Link: {
      const fs::path target = path.string() + ".target";
      // The slot matters for links alone; the other kinds are made the same way for a file and a
      // folder.
      if (slot == Slot::Folder) {
        make_folder(target, bytes);
      } else {
        write_all(target, bytes);
        ::chmod(target.c_str(), 0644);
      }
      fs::create_symlink(target, path);
      return;
    }
    case Hostile::Folder: make_folder(path, bytes); return;
    case Hostile::Unreadable:
      // The bytes go in first: once the mode is 0, an ordinary user could not open the file to
      // write them.
      write_all(path, bytes);
      ::chmod(path.c_str(), 0);
      return;
  }
}

std::string hostile_changes(const fs::path& path, Hostile kind, Slot slot, const std::string& bytes) {
  const mode_t mode = lmode(path);
  switch (kind) {
    case Hostile::Pipe: return S_ISFIFO(mode) ? "" : "the pipe is gone";
    case Hostile::Link: {
      if (!S_ISLNK(mode)) return "the link is gone";
      const fs::path target = path.string() + ".target";
      if (slot == Slot::Folder) return folder_changes(target, bytes);
      if ((lmode(target) & 07777) != 0644) return "the link's target changed its mode";
      return read_all(target) == bytes ? "" : "the link's target changed";
    }
    case Hostile::Folder: return folder_changes(path, bytes);
    case Hostile::Unreadable:
      if (!S_ISREG(mode)) return "the file is gone";
      if ((mode & 07777) != 0) return "the file changed its mode";
      // Mode 0 shuts out the owner too, so this comparison needs root; for another user read_all
      // comes back empty.
      return read_all(path) == bytes ? "" : "the file changed";
  }
  return "?";
}

bool returns_in_time(const std::function<void()>& call, const std::vector<fs::path>& pipes, std::chrono::seconds limit) {
  // A writer released late may still write after our reader is gone.
  ::signal(SIGPIPE, SIG_IGN);
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // `call` must not throw: an exception leaving a thread's function ends the whole process.
  std::thread runner([call, done] {
    call();
    done->set_value();
  });
  // Settled before the pipes are opened, so a call that returns only thanks to that release still
  // counts as late.
  const bool in_time = finished.wait_for(limit) == std::future_status::ready;
  std::vector<int> readers;
  if (!in_time) {
    // Our reader lets a stalled writer go on (kept open until it is done, so it never
    // writes into a pipe without readers); a writer that comes and goes hands a stalled
    // reader its end of file.
    for (const auto& pipe : pipes) {
      // The order matters: a non-blocking open for reading succeeds without a writer, while one
      // for writing fails unless a reader is already there.
      readers.push_back(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
  }
  // The join has no limit of its own, so `pipes` must name every pipe the call can stall on.
  runner.join();
  for (int fd : readers) ::close(fd);
  return in_time;
}

bool as_unprivileged_user(const std::function<bool()>& check) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. A
    // caller that is not root keeps its own user.
    if (::geteuid() == 0 && (::setgid(UNPRIVILEGED_UID) != 0 || ::setuid(UNPRIVILEGED_UID) != 0)) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal counts as false, like a failed check (1) or a failed change of user
  // (2).
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
