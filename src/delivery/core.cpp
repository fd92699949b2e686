#include "delivery/core.hpp"

#include <exception>
#include <thread>

#include "logging/log.hpp"
#include "platform/key_synthesizer.hpp"

namespace delivery {

std::shared_ptr<platform::KeyEvents> SynthSlot::get() const {
  std::lock_guard lock(mutex_);
  return keys_;
}

bool SynthSlot::put(std::shared_ptr<platform::KeyEvents> keys) {
  std::lock_guard lock(mutex_);
  if (keys_) return false;
  keys_ = std::move(keys);
  return true;
}

void spawn_thread(const std::shared_ptr<Core>& core, std::function<void()> body) {
  ++core->threads_alive;
  // The thread holds the core weakly, so that the core never ends on a thread of its own
  // set; the set is joined before the core goes.
  bool started = core->threads.spawn("mirn-delivery", [weak = std::weak_ptr<Core>(core), body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& e) {
      LOG_ERROR("delivery thread failed: {}", e.what());
    } catch (...) {
      LOG_ERROR("delivery thread failed");
    }
    if (auto alive = weak.lock()) --alive->threads_alive;
  });
  if (!started) --core->threads_alive;
}

}  // namespace delivery
