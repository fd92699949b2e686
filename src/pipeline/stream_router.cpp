#include "pipeline/stream_router.hpp"

namespace pipeline {

void StreamRouter::close() {
  std::lock_guard lock(mutex_);
  ++closes_;
}

std::uint64_t StreamRouter::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

void StreamRouter::push(std::span<const float> frame) {
  (void)frame;
  frames_pushed_.fetch_add(1);
}

}  // namespace pipeline
