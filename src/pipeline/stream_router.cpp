#include "pipeline/stream_router.hpp"

namespace pipeline {

std::atomic<bool> POLISH_OFF{false};

void StreamRouter::close() {
  std::lock_guard lock(mutex_);
  ++closes_;
}

std::uint64_t StreamRouter::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

}  // namespace pipeline
