#pragma once
// The simulated main loop: a queue of closures run by whichever thread calls run().
// The thread that constructs the loop counts as the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/app_loop.hpp"
#include "platform/sim/recorder.hpp"

namespace platform::sim {

class SimAppLoop final : public AppLoop {
 public:
  explicit SimAppLoop(Recorder& recorder);

  int run(RunHandler handler) override;
  PResult<void> post(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void request_exit(int status) override;
  PResult<void> set_activation_policy(ActivationPolicy policy) override;
  ActivationPolicy activation_policy() const override;

  // Test controls.
  // Queues the closure even when called on the main thread (it runs after Ready).
  void queue(std::function<void()> fn);
  void inject_reopen();
  // Every later post fails (the loop looks gone).
  void fail_posts(bool fail);
  bool ready_delivered() const;

 private:
  bool take(std::function<void()>& fn);

  Recorder& recorder_;
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool exit_requested_ = false;
  bool finished_ = false;
  bool fail_posts_ = false;
  bool ready_ = false;
  int status_ = 0;
  RunHandler handler_;
  ActivationPolicy policy_ = ActivationPolicy::Regular;
};

}  // namespace platform::sim
