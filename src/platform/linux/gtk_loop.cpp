/*
 * Runs the app on GTK's main loop and lets other threads hand it work. run() queues the Ready step
 * and blocks until finish() has sent Exit and quit the loop. Queued work travels as a heap-held
 * closure that GLib frees through free_closure once its source is removed.
 */
#include "platform/linux/gtk_loop.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "logging/log.hpp"
#include "platform/error_codes.hpp"

namespace platform::linux_impl {

namespace {

// Exceptions stop here because they must not unwind through GLib's C frames. Returning
// G_SOURCE_REMOVE makes each closure run once.
gboolean run_closure(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    LOG_ERROR("main-loop task failed: {}", e.what());
  } catch (...) {
    LOG_ERROR("main-loop task failed");
  }
  return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

GtkLoop::GtkLoop() : main_thread_(std::this_thread::get_id()) {}

int GtkLoop::run(RunHandler handler) {
  handler_ = std::move(handler);
  main_thread_ = std::this_thread::get_id();
  running_ = true;
  // Ready once the loop turns, as the toolkit's own start-up work has run by then.
  g_idle_add_full(G_PRIORITY_HIGH, run_closure, new std::function<void()>([this] {
                    handler_(RunEvent::Ready);
                    for (auto& fn : std::exchange(after_ready_, {})) fn();
                  }),
                  free_closure);
  gtk_main();
  running_ = false;
  return status_;
}

PResult<void> GtkLoop::post(std::function<void()> fn) {
  if (ended_) return std::unexpected(PlatformError{CLOSED, "main loop has ended"});
  // On the main thread the task runs at once, ahead of tasks already queued, and its exceptions
  // reach the caller instead of the log.
  if (on_main_thread()) {
    fn();
    return {};
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, new std::function<void()>(std::move(fn)), free_closure);
  return {};
}

bool GtkLoop::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

void GtkLoop::request_exit(int status) {
  // The first request wins; later ones leave its status in place.
  if (exiting_.exchange(true)) return;
  status_ = status;
  g_idle_add_full(G_PRIORITY_HIGH, run_closure, new std::function<void()>([this] { finish(); }), free_closure);
}

void GtkLoop::after_ready(std::function<void()> fn) {
  after_ready_.push_back(std::move(fn));
}

void GtkLoop::finish() {
  if (handler_) handler_(RunEvent::Exit);
  // Set after the Exit handler returns, so that handler can still post.
  ended_ = true;
  if (running_) gtk_main_quit();
}

PResult<void> GtkLoop::set_activation_policy(ActivationPolicy policy) {
  policy_ = policy;
  return {};
}

ActivationPolicy GtkLoop::activation_policy() const {
  return policy_;
}

}  // namespace platform::linux_impl
