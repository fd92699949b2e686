// Starts a command and reports, from the X server's own events, when its first window is
// mapped. With --close-after-ms it then asks that window to close, as its close button
// would. Lines on stdout: "pid <n>", "mapped <ms>", "closed <ms>" (ms from the start).
// Usage: bench_map_watch [--close-after-ms N] -- command [args...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Gives -1 unless the property holds exactly one 32-bit CARDINAL, so a window that names no
// process can't match the child.
long window_pid(Display* display, Window window) {
  static Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    // Xlib returns format 32 data as an array of longs, even where a long has 64 bits, hence the
    // read through unsigned long.
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// The window itself or the client inside a window manager's frame.
Window client_of(Display* display, Window window, pid_t pid, int depth) {
  // Depth-first, the window before its children. A depth of 4 covers the window and four levels
  // below it; None means no match.
  if (window_pid(display, window) == pid) return window;
  if (depth == 0) return None;
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) found = client_of(display, children[i], pid, depth - 1);
  if (children) XFree(children);
  return found;
}

// Windows of other programs can vanish between their event and the query about them. Xlib's
// default handler would end this process on that error; with this one the query just fails and the
// search goes on.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The client gets the same message a window manager sends for the close button, so it may hide,
  // ask or quit as it likes.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  long close_after = -1;
  int first = 1;
  for (; first < argc; ++first) {
    std::string arg = argv[first];
    if (arg == "--") {
      ++first;
      break;
    }
    // Text that isn't a number becomes 0, which closes the window as soon as it is mapped; a
    // negative value leaves closing off.
    if (arg == "--close-after-ms" && first + 1 < argc) close_after = std::atol(argv[++first]);
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: bench_map_watch [--close-after-ms N] -- command [args...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_map_watch: no X display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  // Selected and synced before the fork, so that even a very fast child can't map its window
  // unseen. The root reports only its direct children, which may be window manager frames;
  // client_of looks inside them.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Steady::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::perror("exec");
    // _exit skips the exit handlers and stdio buffers copied from the parent; the parent then
    // returns 127 as its own status.
    _exit(127);
  }
  std::printf("pid %d\n", child);
  std::fflush(stdout);

  Window client = None;
  Steady::time_point mapped_at{};
  bool closed = false;
  for (;;) {
    int status = 0;
    // The only way out of the loop: the watcher lives as long as the command and passes on its
    // exit code, or 1 if a signal ended it.
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // Later events are still drained, but only the first matching window is reported and closed.
      if (client != None || event.type != MapNotify) continue;
      client = client_of(display, event.xmap.window, child, 4);
      if (client == None) continue;
      mapped_at = Steady::now();
      std::printf("mapped %.1f\n", ms_since(start));
      std::fflush(stdout);
    }
    if (client != None && !closed && close_after >= 0 &&
        Steady::now() - mapped_at >= std::chrono::milliseconds(close_after)) {
      request_close(display, client);
      closed = true;
      std::printf("closed %.1f\n", ms_since(start));
      std::fflush(stdout);
    }
    // The 50 ms limit keeps the child's exit and the close deadline checked while X is silent.
    // With N = 500 and a map at 320 ms, the close goes out between about 820 and 870 ms.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, 50);
  }
}
