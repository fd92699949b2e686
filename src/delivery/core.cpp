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
  std::thread([core, body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& e) {
      LOG_ERROR("delivery thread failed: {}", e.what());
    } catch (...) {
      LOG_ERROR("delivery thread failed");
    }
    --core->threads_alive;
  }).detach();
}

}  // namespace delivery
