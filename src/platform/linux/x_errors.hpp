#pragma once
// X reports every error of the process to one handler. Our connections register here for
// the errors of their own display; errors on any other display go to the handler that was
// installed before ours (the toolkit's), which is installed on the first registration.
#include <X11/Xlib.h>

#include <functional>

namespace platform::linux_impl {

// Runs on the thread that reads the connection, under the registry's lock: keep it short
// and never register or release from it.
using XErrorSink = std::function<void(const XErrorEvent& error)>;

// Errors on `display` go to `sink` until it is released; a second registration replaces
// the first.
void own_x_errors(Display* display, XErrorSink sink);
// Right after the display is closed, so that the errors its closing flushes still reach
// the sink.
void release_x_errors(Display* display);

}  // namespace platform::linux_impl
