/*
 * Reports whether another process is recording through the sound server, and calls listeners when
 * recording streams change. Both uses start with connect(), which runs PulseAudio's threaded loop;
 * mic_in_use() then lists the streams and sleeps until the reply is complete, while subscribe()
 * asks for events once on behalf of all listeners. Replies and events arrive on the loop's thread.
 * setup_mutex guards connecting, the loop's lock guards server calls, and listeners_mutex guards
 * the listener map.
 */
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/linux/pet_system.hpp"

namespace platform::linux_impl {

// One connection to the sound server for the probes and the watch, made on first use and
// kept. Every call into it holds the loop's lock.
struct PulseAvActivity::Watch {
  std::mutex setup_mutex;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  bool ready = false;
  bool subscribed = false;

  std::mutex listeners_mutex;
  std::map<int, Listener> listeners;
  int next_id = 0;

  // Stopping the loop ends its thread, so the context can then be taken down without the lock. The
  // context uses the loop's API, so the loop is freed last. The null checks cover a connect() that
  // failed halfway.
  ~Watch() {
    if (loop) pa_threaded_mainloop_stop(loop);
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_threaded_mainloop_free(loop);
  }

  static void on_state(pa_context*, void* user) {
    auto* w = static_cast<Watch*>(user);
    pa_threaded_mainloop_signal(w->loop, 0);
  }

  // Connects once; false when no server answers.
  bool connect() {
    std::lock_guard lock(setup_mutex);
    if (ready) return true;
    if (loop) return false;  // a failed first attempt is not retried
    loop = pa_threaded_mainloop_new();
    if (!loop) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "mirn-pet");
    if (!context) return false;
    pa_context_set_state_callback(context, on_state, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(loop) < 0) return false;
    pa_threaded_mainloop_lock(loop);
    for (;;) {
      // The loop's thread may have reached a final state before the lock was taken, so the state
      // is read before each wait. Waiting releases the lock, and on_state wakes it.
      auto state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    return ready;
  }

  struct Query {
    Watch* watch;
    bool in_use = false;
    bool done = false;
  };

  static void on_output(pa_context*, const pa_source_output_info* info, int eol, void* user) {
    auto* q = static_cast<Query*>(user);
    // A positive eol ends the list and a negative one reports an error; either completes the
    // query.
    if (eol != 0 || !info) {
      q->done = true;
      pa_threaded_mainloop_signal(q->watch->loop, 0);
      return;
    }
    if (info->corked) return;
    const char* pid_text = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid_text) return;
    long pid = 0;
    std::string_view text(pid_text);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole text must be a number: "812" is compared with our own pid, "812x" is passed over.
    if (ec != std::errc{} || end != text.data() + text.size()) return;
    if (pid != static_cast<long>(::getpid())) q->in_use = true;
  }

  bool mic_in_use() {
    if (!connect()) return false;
    Query query{this};
    pa_threaded_mainloop_lock(loop);
    // The callback writes into query on this stack, so the wait must finish first. If the
    // connection drops meanwhile, on_state wakes the wait and the operation is no longer running.
    pa_operation* op = pa_context_get_source_output_info_list(context, on_output, &query);
    if (op) {
      while (!query.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
      pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop);
    return query.in_use;
  }

  static void on_event(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* user) {
    auto* w = static_cast<Watch*>(user);
    std::vector<std::function<void()>> targets;
    {
      std::lock_guard lock(w->listeners_mutex);
      for (const auto& [_, l] : w->listeners) targets.push_back(l.running_changed);
    }
    // Called from a copy, without listeners_mutex, so a listener may drop its own subscription
    // here. It runs on the loop's thread and must not call mic_in_use() or watch(), which take the
    // loop's lock.
    for (const auto& fn : targets) {
      if (fn) fn();
    }
  }

  bool subscribe() {
    if (!connect()) return false;
    pa_threaded_mainloop_lock(loop);
    if (!subscribed) {
      pa_context_set_subscribe_callback(context, on_event, this);
      if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr)) {
        pa_operation_unref(op);
        subscribed = true;
      }
    }
    bool ok = subscribed;
    pa_threaded_mainloop_unlock(loop);
    return ok;
  }
};

PulseAvActivity::PulseAvActivity() : watch_(std::make_shared<Watch>()) {}
PulseAvActivity::~PulseAvActivity() = default;

bool PulseAvActivity::mic_in_use() const { return watch_->mic_in_use(); }

Subscription PulseAvActivity::watch(Listener listener) {
  if (!watch_->subscribe()) return {};
  int id = 0;
  {
    std::lock_guard lock(watch_->listeners_mutex);
    id = watch_->next_id++;
    watch_->listeners.emplace(id, std::move(listener));
  }
  // The weak pointer lets a subscription outlive this object: cancelling it then does nothing.
  return Subscription([w = std::weak_ptr<Watch>(watch_), id] {
    if (auto watch = w.lock()) {
      std::lock_guard lock(watch->listeners_mutex);
      watch->listeners.erase(id);
    }
  });
}

}  // namespace platform::linux_impl
