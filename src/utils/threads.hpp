#pragma once
// Threads of our own: each named "mirn-<role>" so that a look at the process tells them
// apart, and each with an owner that waits for it, so none outlives what it refers to.
#include <atomic>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace utils {

// Names the calling thread; the system keeps 15 bytes.
void name_this_thread(std::string_view name);

namespace detail {
void thread_failed(const std::string& name, const char* what);
}  // namespace detail

// A thread named `name` running `body`; what the body throws is logged, never let out.
template <typename Body>
std::thread named_thread(std::string name, Body body) {
  return std::thread([name = std::move(name), body = std::move(body)]() mutable {
    name_this_thread(name);
    try {
      body();
    } catch (const std::exception& e) {
      detail::thread_failed(name, e.what());
    } catch (...) {
      detail::thread_failed(name, nullptr);
    }
  });
}

// Threads started for one owner, joined by join_all() or the destructor. Finished ones are
// joined as new ones start, so the set does not grow. A thread of the set must not join or
// destroy its own set.
class ThreadSet {
 public:
  ThreadSet() = default;
  ~ThreadSet() { join_all(); }
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Any thread. False when nothing started: after join_all(), or the system refused.
  bool spawn(std::string name, std::function<void()> body);
  // Any thread but one of the set's: waits for every thread; later spawns are refused.
  void join_all();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_locked();

  std::mutex mutex_;
  std::list<Entry> threads_;
  bool closed_ = false;
};

}  // namespace utils
