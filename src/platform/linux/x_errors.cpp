/*
 * Routes X errors to a sink per display, since Xlib has just one error handler per process. The
 * first own_x_errors call installs the handler, which stays; displays without a sink go to the
 * handler that was there before.
 */
#include "platform/linux/x_errors.hpp"

#include <atomic>
#include <map>
#include <mutex>

namespace platform::linux_impl {

namespace {

std::mutex SINKS_MUTEX;
std::map<Display*, XErrorSink> SINKS;
std::atomic<XErrorHandler> PREVIOUS_HANDLER{nullptr};

int on_x_error(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(SINKS_MUTEX);
    if (auto it = SINKS.find(display); it != SINKS.end()) {
      // Runs with SINKS_MUTEX held, so a sink must not call own_x_errors or release_x_errors.
      if (it->second) it->second(*error);
      return 0;
    }
  }
  XErrorHandler previous = PREVIOUS_HANDLER.load();
  return previous ? previous(display, error) : 0;
}

}  // namespace

void own_x_errors(Display* display, XErrorSink sink) {
  static std::once_flag installed;
  std::call_once(installed, [] { PREVIOUS_HANDLER = XSetErrorHandler(on_x_error); });
  std::lock_guard lock(SINKS_MUTEX);
  SINKS[display] = std::move(sink);
}

void release_x_errors(Display* display) {
  std::lock_guard lock(SINKS_MUTEX);
  SINKS.erase(display);
}

}  // namespace platform::linux_impl
