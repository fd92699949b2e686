#pragma once
// The GLib main loop as the app's main loop. Toolkit headers stay in the .cpp.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/app_loop.hpp"

namespace platform::linux_impl {

class GtkLoop final : public AppLoop {
 public:
  GtkLoop();
  int run(RunHandler handler) override;
  PResult<void> post(std::function<void()> fn) override;
  bool on_main_thread() const override;
  void request_exit(int status) override;
  PResult<void> set_activation_policy(ActivationPolicy policy) override;
  ActivationPolicy activation_policy() const override;

  // Runs once the Ready handler has returned, in the same turn of the loop: after the
  // app's set-up step, before the loop handles anything else. Before run() only.
  void after_ready(std::function<void()> fn);

 private:
  void finish();

  std::thread::id main_thread_;
  RunHandler handler_;
  std::vector<std::function<void()>> after_ready_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> exiting_{false};
  std::atomic<int> status_{0};
  // No Dock on Linux: the policy is kept so that the app's own logic reads back what it set.
  std::atomic<ActivationPolicy> policy_{ActivationPolicy::Regular};
};

}  // namespace platform::linux_impl
