/*
 * Names threads, logs their failures and keeps sets of them that can be joined together. Each
 * spawned body raises a shared flag as it ends, and the next spawn joins the threads whose flag is
 * up. join_all closes the set first, so no thread can be added behind its back.
 */
#include "utils/threads.hpp"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <system_error>

#include "logging/log.hpp"

namespace utils {

void name_this_thread(std::string_view name) {
  // The copy supplies the terminating zero that a string_view may lack. Linux refuses a longer
  // name outright instead of cutting it.
  const std::string shown(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shown.c_str());
}

namespace detail {

void thread_failed(const std::string& name, const char* what) {
  if (what) {
    LOG_ERROR("thread {} failed: {}", name, what);
  } else {
    LOG_ERROR("thread {} failed", name);
  }
}

}  // namespace detail

bool ThreadSet::spawn(std::string name, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  reap_locked();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    auto thread = named_thread(std::move(name), [body = std::move(body), done] {
      // A destructor raises the flag, so a body that throws is marked finished too.
      struct Finished {
        std::atomic<bool>& flag;
        ~Finished() { flag.store(true); }
      } finished{*done};
      body();
    });
    threads_.push_back(Entry{std::move(thread), std::move(done)});
  } catch (const std::system_error& e) {
    LOG_WARN("thread not started: {}", e.what());
    return false;
  }
  return true;
}

void ThreadSet::join_all() {
  // The entries are moved out so that the joins run without the mutex; a running thread that calls
  // spawn meanwhile is refused instead of blocking on a lock held until it ends.
  std::list<Entry> running;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    running.swap(threads_);
  }
  for (auto& entry : running) {
    if (!entry.thread.joinable()) continue;
    // A thread of the set that ends its owner's life is already on its way out.
    if (entry.thread.get_id() == std::this_thread::get_id()) {
      LOG_ERROR("a thread waited for its own set");
      // Joining itself would deadlock, and destroying a joinable std::thread ends the process.
      entry.thread.detach();
      continue;
    }
    entry.thread.join();
  }
}

void ThreadSet::reap_locked() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (!it->done->load()) {
      ++it;
      continue;
    }
    // The flag goes up at the very end of the body, so this join has little left to wait for.
    it->thread.join();
    it = threads_.erase(it);
  }
}

}  // namespace utils
