/*
 * Turns keys grabbed on the root window into handler calls made on a separate thread. The first
 * registration opens the display, the wake pipe and the thread, and later ones reuse them. Callers
 * and the thread share one X connection and one table and take turns on them under the
 * connection's mutex, while the outer mutex guards the pointer to the connection and its creation.
 * The thread collects what to fire under the lock and calls the handlers after releasing it, so a
 * handler may itself register or unregister shortcuts.
 */
#include "platform/linux/x_global_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "logging/log.hpp"
#include "platform/error_codes.hpp"
#include "platform/linux/x_errors.hpp"
#include "platform/linux/x_keymap.hpp"
#include "utils/error_codes.hpp"
#include "utils/threads.hpp"

namespace platform::linux_impl {

namespace {

}  // namespace

struct XGlobalShortcuts::Connection {
  struct Entry {
    // Shared, so that a firing already collected keeps its function alive when the shortcut is
    // unregistered before the call.
    std::shared_ptr<GlobalHotkeyHandler> handler;
    std::vector<int> x_codes;
    // True from the first press until the release, which is how the repeats of a held key are
    // swallowed.
    bool down = false;
  };

  Display* display = nullptr;
  Window root = 0;
  XKeymap keymap;
  int wake_read = -1;
  int wake_write = -1;
  std::mutex mutex;  // the X connection and the table
  std::map<GlobalHotkey, Entry> registered;
  std::atomic<bool> stop{false};
  std::thread thread;
  // A grab another client holds already comes back as BadAccess, asynchronously: the
  // connection's error sink notes it, and the grab waits for it with XSync.
  std::shared_ptr<std::atomic<bool>> refused_grab = std::make_shared<std::atomic<bool>>(false);

  // The thread must be joined, or never started, by now, since it reads both the display and the
  // pipe.
  ~Connection() {
    XCloseDisplay(display);
    release_x_errors(display);
    ::close(wake_read);
    ::close(wake_write);
  }

  // Under `mutex`. False when another client holds one of the grabs; then none is kept.
  bool grab_locked(const GlobalHotkey& hotkey, std::vector<int>& x_codes) {
    refused_grab->store(false);
    unsigned mask = keymap.x_mask(hotkey.modifiers);
    auto [first, last] = keymap.x_of_code.equal_range(hotkey.key_code);
    // One virtual key code can sit on several X keys, and a passive grab matches one exact
    // modifier state, so each X key needs four grabs: two keys make eight.
    for (auto it = first; it != last; ++it) {
      x_codes.push_back(it->second);
      for (unsigned variant : keymap.lock_variants(mask)) {
        XGrabKey(display, it->second, variant, root, False, GrabModeAsync, GrabModeAsync);
      }
    }
    // This round trip makes the server process every grab above, so a refusal has reached the sink
    // before the flag is read.
    XSync(display, False);
    const bool refused = refused_grab->load();
    // Some of the grabs may have succeeded; they are given back so that a refused shortcut does
    // not go on swallowing keys.
    if (refused) ungrab_locked(hotkey, x_codes);
    return !refused;
  }

  void ungrab_locked(const GlobalHotkey& hotkey, const std::vector<int>& x_codes) {
    for (int x : x_codes) {
      for (unsigned variant : keymap.lock_variants(keymap.x_mask(hotkey.modifiers))) {
        XUngrabKey(display, x, variant, root);
      }
    }
    XSync(display, False);
  }

  using Firing = std::vector<std::tuple<GlobalHotkey, std::shared_ptr<GlobalHotkeyHandler>, bool>>;

  void handle_locked(const XEvent& event, Firing& fire) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const int x = static_cast<int>(event.xkey.keycode);
    if (x < 0 || x >= X_KEYCODE_LIMIT) return;
    auto code = keymap.code_of_x[static_cast<std::size_t>(x)];
    if (!code) return;
    if (event.type == KeyPress) {
      // A press must match the held modifiers exactly, lock states aside. The exchange returns the
      // old value, so a repeat finds true and fires nothing.
      auto it = registered.find(GlobalHotkey{keymap.tap_flags_of(event.xkey.state), *code});
      if (it == registered.end() || std::exchange(it->second.down, true)) return;
      fire.emplace_back(it->first, it->second.handler, true);
      return;
    }
    // A release is matched by key code alone, because the modifiers may have gone up first: after
    // Control+Shift+K, letting go of Control before K must still end the shortcut.
    for (auto& [hotkey, entry] : registered) {
      if (hotkey.key_code != *code || !entry.down) continue;
      entry.down = false;
      fire.emplace_back(hotkey, entry.handler, false);
    }
  }

  void run() {
    while (!stop.load()) {
      Firing fire;
      {
        std::lock_guard lock(mutex);
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          handle_locked(event, fire);
        }
      }
      for (const auto& [hotkey, handler, pressed] : fire) {
        try {
          (*handler)(hotkey, pressed);
        } catch (const std::exception& e) {
          LOG_ERROR("global shortcut handler failed: {}", e.what());
        }
      }
      // The socket alone is not enough to wait on: an XSync on a caller's thread can move events
      // into Xlib's queue, where poll does not see them. The byte written after each registration
      // change sends the loop back to XPending.
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_read, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & (POLLHUP | POLLERR)) return;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_read, drain, sizeof drain) > 0) {
        }
      }
    }
  }
};

XGlobalShortcuts::XGlobalShortcuts() = default;

XGlobalShortcuts::~XGlobalShortcuts() {
  std::shared_ptr<Connection> connection;
  {
    // The connection is moved out under the lock but joined after it, because a handler still
    // running may want this mutex and the join would then never end.
    std::lock_guard lock(mutex_);
    connection = std::move(connection_);
  }
  if (!connection) return;
  connection->stop.store(true);
  (void)!::write(connection->wake_write, "w", 1);
  if (connection->thread.joinable()) connection->thread.join();
}

PResult<void> XGlobalShortcuts::register_shortcut(const GlobalHotkey& hotkey, GlobalHotkeyHandler handler) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    if (!connection_) {
      Display* display = XOpenDisplay(nullptr);
      if (!display) return std::unexpected(PlatformError(UNSUPPORTED, "no X display"));
      auto fresh = std::make_shared<Connection>();
      fresh->display = display;
      own_x_errors(display, [refused = fresh->refused_grab](const XErrorEvent& error) {
        if (error.error_code == BadAccess) refused->store(true);
      });
      fresh->root = DefaultRootWindow(display);
      fresh->keymap = XKeymap::read(display);
      int wake[2];
      if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::unexpected(PlatformError(utils::REFUSED, "no wake pipe"));
      fresh->wake_read = wake[0];
      fresh->wake_write = wake[1];
      // Repeats of a held key come as presses alone, not release-press pairs.
      XkbSetDetectableAutoRepeat(display, True, nullptr);
      // The thread gets a raw pointer and keeps nothing alive, which is why the destructor joins
      // it while still holding its own reference.
      fresh->thread = utils::named_thread("mirn-x-hotkeys", [raw = fresh.get()] { raw->run(); });
      connection_ = std::move(fresh);
    }
    connection = connection_;
  }
  std::lock_guard lock(connection->mutex);
  if (connection->registered.contains(hotkey))
    return std::unexpected(PlatformError(utils::EXISTS, "already registered"));
  std::vector<int> x_codes;
  if (connection->keymap.x_of_code.count(hotkey.key_code) == 0) {
    return std::unexpected(PlatformError(utils::REFUSED, "no key of this keyboard layout"));
  }
  // The mutex stays held from the grab to the insertion, so the thread cannot look up an early
  // press before its entry exists.
  if (!connection->grab_locked(hotkey, x_codes)) {
    return std::unexpected(PlatformError(utils::REFUSED, "another program holds this key"));
  }
  connection->registered.emplace(
      hotkey, Connection::Entry{std::make_shared<GlobalHotkeyHandler>(std::move(handler)), std::move(x_codes), false});
  (void)!::write(connection->wake_write, "w", 1);
  return {};
}

PResult<void> XGlobalShortcuts::unregister_shortcut(const GlobalHotkey& hotkey) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    connection = connection_;
  }
  if (!connection) return std::unexpected(PlatformError(utils::NOT_FOUND, "not registered"));
  std::lock_guard lock(connection->mutex);
  auto it = connection->registered.find(hotkey);
  if (it == connection->registered.end()) return std::unexpected(PlatformError(utils::NOT_FOUND, "not registered"));
  // A shortcut unregistered while its key is down gets no release call, unless the thread had
  // already collected it.
  connection->ungrab_locked(hotkey, it->second.x_codes);
  connection->registered.erase(it);
  (void)!::write(connection->wake_write, "w", 1);
  return {};
}

bool XGlobalShortcuts::is_registered(const GlobalHotkey& hotkey) const {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    connection = connection_;
  }
  if (!connection) return false;
  std::lock_guard lock(connection->mutex);
  return connection->registered.contains(hotkey);
}

}  // namespace platform::linux_impl
